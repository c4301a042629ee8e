// The Windows open file's reads, writes, renames, sync, times, attributes and
// lock.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/file_system.h"
#include "host/win32_text.h"

namespace quorvine::host {
namespace {

std::error_code system_error(DWORD e) {
  return std::error_code(static_cast<int>(e), std::system_category());
}

std::error_code last_error() { return system_error(::GetLastError()); }

std::error_code error_of(std::errc e) { return std::make_error_code(e); }

HANDLE raw(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

std::intptr_t stored(HANDLE h) { return reinterpret_cast<std::intptr_t>(h); }

}  // namespace

namespace {

// The NT form of the full path of `path` (\??\C:\... or
// \??\UNC\server\...), as a rename by handle takes it.
std::optional<std::wstring> nt_path(const std::string& path) {
  std::optional<std::wstring> wide = widen(path);
  if (!wide || wide->empty()) return std::nullopt;
  const DWORD size = ::GetFullPathNameW(wide->c_str(), 0, nullptr, nullptr);
  if (size == 0) return std::nullopt;
  std::wstring full(size, L'\0');
  const DWORD length = ::GetFullPathNameW(wide->c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return std::nullopt;
  full.resize(length);
  if (full.rfind(L"\\\\?\\", 0) == 0) return L"\\??\\" + full.substr(4);
  if (full.rfind(L"\\\\", 0) == 0) return L"\\??\\UNC\\" + full.substr(2);
  return L"\\??\\" + full;
}

}  // namespace

// By the handle: no other open of the file could have the delete access
// that MoveFileExW asks for.
void File::rename_while_open(const std::string&, const std::string& to, std::error_code& ec) {
  ec.clear();
  std::optional<std::wstring> wide = nt_path(to);
  if (!wide) {
    ec = system_error(ERROR_INVALID_NAME);
    return;
  }
  const std::size_t bytes = sizeof(FILE_RENAME_INFO) + wide->size() * sizeof(wchar_t);
  std::vector<unsigned char> buffer(bytes, 0);
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->ReplaceIfExists = TRUE;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(wide->size() * sizeof(wchar_t));
  std::copy(wide->begin(), wide->end(), info->FileName);
  if (!::SetFileInformationByHandle(raw(handle_), FileRenameInfo, info,
                                    static_cast<DWORD>(bytes))) {
    ec = last_error();
  }
}

// Through the handle when it may delete (a temporary file of this
// process); otherwise by name once closed, which a live temporary file of
// another process, open without delete sharing, refuses.
void File::delete_and_close(const std::string& path, std::error_code& ec) {
  ec.clear();
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  if (::SetFileInformationByHandle(raw(handle_), FileDispositionInfo, &disposition,
                                   sizeof disposition)) {
    close();
    return;
  }
  close();
  std::optional<std::wstring> wide = widen(path);
  if (!wide) {
    ec = system_error(ERROR_INVALID_NAME);
  } else if (!::DeleteFileW(wide->c_str())) {
    ec = last_error();
  }
}

namespace {

// Chunks of at most 1 GiB: the system calls take 32-bit lengths.
constexpr std::size_t kMaxChunk = std::size_t{1} << 30;

// Moves `size` bytes with `step` (ReadFile or WriteFile) until all are
// moved, the file has no more, or the system refuses. The one transfer loop
// of the host.
template <typename Step>
std::size_t transfer(Step step, std::size_t size, std::error_code& ec) {
  ec.clear();
  std::size_t total = 0;
  while (total < size) {
    const std::size_t left = size - total;
    DWORD done = 0;
    if (!step(total, static_cast<DWORD>(left < kMaxChunk ? left : kMaxChunk), &done)) {
      const DWORD e = ::GetLastError();
      if (e != ERROR_HANDLE_EOF && e != ERROR_BROKEN_PIPE) ec = system_error(e);
      break;
    }
    if (done == 0) break;
    total += done;
  }
  return total;
}

}  // namespace

std::size_t File::read(char* data, std::size_t size, std::error_code& ec) {
  HANDLE h = raw(handle_);
  return transfer([&](std::size_t done, DWORD left,
                      DWORD* got) { return ::ReadFile(h, data + done, left, got, nullptr); },
                  size, ec);
}

std::size_t File::write(const char* data, std::size_t size, std::error_code& ec) {
  HANDLE h = raw(handle_);
  return transfer([&](std::size_t done, DWORD left,
                      DWORD* put) { return ::WriteFile(h, data + done, left, put, nullptr); },
                  size, ec);
}

namespace {

// OVERLAPPED naming byte `position` of a file open for synchronous I/O.
OVERLAPPED at_position(std::uint64_t position) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(position & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(position >> 32);
  return at;
}

}  // namespace

std::size_t File::read_at(std::uint64_t position, char* data, std::size_t size,
                          std::error_code& ec) {
  HANDLE h = raw(handle_);
  return transfer(
      [&](std::size_t done, DWORD left, DWORD* got) {
        OVERLAPPED at = at_position(position + done);
        return ::ReadFile(h, data + done, left, got, &at);
      },
      size, ec);
}

std::size_t File::write_at(std::uint64_t position, const char* data, std::size_t size,
                           std::error_code& ec) {
  HANDLE h = raw(handle_);
  return transfer(
      [&](std::size_t done, DWORD left, DWORD* put) {
        OVERLAPPED at = at_position(position + done);
        return ::WriteFile(h, data + done, left, put, &at);
      },
      size, ec);
}

void File::seek(std::uint64_t position, std::error_code& ec) {
  ec.clear();
  LARGE_INTEGER to{};
  to.QuadPart = static_cast<LONGLONG>(position);
  if (!::SetFilePointerEx(raw(handle_), to, nullptr, FILE_BEGIN)) ec = last_error();
}

std::uint64_t File::size(std::error_code& ec) const {
  ec.clear();
  if (::GetFileType(raw(handle_)) != FILE_TYPE_DISK) return 0;
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(raw(handle_), &size)) {
    ec = last_error();
    return 0;
  }
  return static_cast<std::uint64_t>(size.QuadPart);
}

void File::truncate(std::uint64_t length, std::error_code& ec) {
  ec.clear();
  if (status().kind != FileKind::kRegular) return;  // devices have no length
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(length);
  if (!::SetFileInformationByHandle(raw(handle_), FileEndOfFileInfo, &end, sizeof end)) {
    ec = last_error();
  }
}

void File::sync(std::error_code& ec) {
  ec.clear();
  // A directory's entries are made durable by the write-through rename that
  // changes them; Windows does not flush a directory handle opened to read.
  if (status().kind == FileKind::kDirectory) return;
  if (!::FlushFileBuffers(raw(handle_))) ec = last_error();
}

void File::set_modified(std::int64_t modified, std::error_code& ec) {
  ec.clear();
  const auto ticks = static_cast<std::uint64_t>(modified);
  FILETIME written;
  written.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
  written.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  if (!::SetFileTime(raw(handle_), nullptr, nullptr, &written)) ec = last_error();
}

// The new file inherits its directory's permissions, as every file made
// there does; the Windows attributes of the old one (archive, hidden,
// system) are carried over, read-only aside (it would stop the next
// replacement). They are asked of `like` itself: a status does not carry
// them.
std::vector<File::AttributeNotKept> File::copy_attributes_from(const std::string&) { return {}; }

void File::take_ownership(const std::string& like, const FileStatus& standing, const FileStatus&,
                          std::error_code& ec) {
  ec.clear();
  if (standing.kind != FileKind::kRegular) return;
  std::optional<std::wstring> wide = widen(like);
  if (!wide) return;
  const DWORD attributes = ::GetFileAttributesW(wide->c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return;
  FILE_BASIC_INFO basic{};
  if (!::GetFileInformationByHandleEx(raw(handle_), FileBasicInfo, &basic, sizeof basic)) {
    ec = last_error();
    return;
  }
  constexpr DWORD kKept = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  basic.FileAttributes = (attributes & kKept) ? (attributes & kKept) : FILE_ATTRIBUTE_NORMAL;
  if (!::SetFileInformationByHandle(raw(handle_), FileBasicInfo, &basic, sizeof basic)) {
    ec = last_error();
  }
}

// Windows byte-range locks are mandatory: a lock on the file's bytes would
// refuse the run's own reads of it. The range locked lies far beyond the end
// of any file, where nobody reads.
//
// A directory cannot carry a byte-range lock. Its handle is reopened with
// the right to add files (which the run needs there anyway), sharing reading
// and deleting but not that: every other open of the directory (a listing, a
// process's current directory, a file made inside) goes on, and only another
// lock, which asks for the same access, meets a sharing violation.
void File::lock_exclusive(bool wait, std::error_code& ec) {
  ec.clear();
  if (status().kind == FileKind::kDirectory) {
    for (;;) {
      HANDLE locked = ::ReOpenFile(raw(handle_), FILE_ADD_FILE | SYNCHRONIZE,
                                   FILE_SHARE_READ | FILE_SHARE_DELETE, FILE_FLAG_BACKUP_SEMANTICS);
      if (locked != INVALID_HANDLE_VALUE) {
        ::CloseHandle(raw(handle_));
        handle_ = stored(locked);
        return;
      }
      if (::GetLastError() != ERROR_SHARING_VIOLATION) {
        ec = last_error();
        return;
      }
      if (!wait) {
        ec = error_of(std::errc::device_or_resource_busy);
        return;
      }
      ::Sleep(100);
    }
  }
  OVERLAPPED at{};
  at.Offset = 0;
  at.OffsetHigh = 0x7FFF0000;
  const DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
  if (!::LockFileEx(raw(handle_), flags, 0, 1, 0, &at)) {
    const DWORD e = ::GetLastError();
    ec = e == ERROR_LOCK_VIOLATION || e == ERROR_IO_PENDING
             ? error_of(std::errc::device_or_resource_busy)
             : system_error(e);
  }
}

// A directory's lock is its handle's access: the handle is opened again as
// open_directory opens one, shared with every other open.
void File::unlock(std::error_code& ec) {
  ec.clear();
  if (status().kind == FileKind::kDirectory) {
    HANDLE plain = ::ReOpenFile(raw(handle_), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                FILE_FLAG_BACKUP_SEMANTICS);
    if (plain == INVALID_HANDLE_VALUE) {
      ec = last_error();
      return;
    }
    ::CloseHandle(raw(handle_));
    handle_ = stored(plain);
    return;
  }
  OVERLAPPED at{};
  at.Offset = 0;
  at.OffsetHigh = 0x7FFF0000;
  if (!::UnlockFileEx(raw(handle_), 0, 1, 0, &at)) ec = last_error();
}

}  // namespace quorvine::host
