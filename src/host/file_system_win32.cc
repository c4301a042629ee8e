// Windows file system: wide-character calls throughout, byte strings of the
// run taken as UTF-8, and the opens of the one owner of file handles (its
// reads, writes, renames and locks are file_io_win32.cc). Windows resolves
// case, drive letters and device names itself; what the system refuses comes
// back as its own code (std::system_category), what the host refuses by
// itself as a generic one.
#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "host/file_system.h"
#include "host/win32_text.h"

namespace quorvine::host {
namespace {

std::error_code last_error() {
  return std::error_code(static_cast<int>(::GetLastError()), std::system_category());
}

std::error_code system_error(DWORD e) {
  return std::error_code(static_cast<int>(e), std::system_category());
}

std::error_code error_of(std::errc e) { return std::make_error_code(e); }

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr std::intptr_t kInvalid = -1;  // INVALID_HANDLE_VALUE as stored in File

HANDLE raw(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

std::intptr_t stored(HANDLE h) { return reinterpret_cast<std::intptr_t>(h); }

// CreateFileW of a UTF-8 path. A path that is not UTF-8 is a bad name.
HANDLE create_file(const std::string& path, DWORD access, DWORD disposition, DWORD flags,
                   std::error_code& ec) {
  std::optional<std::wstring> wide = widen(path);
  if (!wide) {
    ec = system_error(ERROR_INVALID_NAME);
    return INVALID_HANDLE_VALUE;
  }
  HANDLE h = ::CreateFileW(wide->c_str(), access, kShareAll, nullptr, disposition,
                           flags | FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) ec = last_error();
  return h;
}

// True when the device behind `h` is the null device.
bool is_null_device(HANDLE h) {
  IO_STATUS_BLOCK io{};
  struct {
    ULONG device_type;
    ULONG characteristics;
  } info{};
  constexpr ULONG kNullDeviceType = 0x15;  // FILE_DEVICE_NULL
  return ::NtQueryVolumeInformationFile(h, &io, &info, sizeof info, FileFsDeviceInformation) == 0 &&
         info.device_type == kNullDeviceType;
}

// A reparse point that makes the name a link to another (a symbolic link, a
// junction or mount point, a WSL symlink: the name-surrogate tags). Others
// (deduplicated, cloud placeholder, compressed files) are the file itself.
bool is_link_tag(DWORD tag) { return (tag & 0x20000000u) != 0; }

// The reparse tag of the open `h`, or 0 when it is no reparse point.
DWORD reparse_tag(HANDLE h) {
  FILE_ATTRIBUTE_TAG_INFO info{};
  if (!::GetFileInformationByHandleEx(h, FileAttributeTagInfo, &info, sizeof info)) return 0;
  return (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? info.ReparseTag : 0;
}

FileStatus status_of_handle(HANDLE h) {
  FileStatus status;
  switch (::GetFileType(h)) {
    case FILE_TYPE_DISK:
      break;
    case FILE_TYPE_CHAR:
      status.kind = FileKind::kDevice;
      status.null_device = is_null_device(h);
      return status;
    default:
      status.kind = FileKind::kOther;  // a pipe
      return status;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(h, &info)) {
    // The null device reports itself as a disk file on some systems.
    if (is_null_device(h)) {
      status.kind = FileKind::kDevice;
      status.null_device = true;
    }
    return status;
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && is_link_tag(reparse_tag(h))) {
    status.kind = FileKind::kSymlink;
  } else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    status.kind = FileKind::kDirectory;
  } else {
    status.kind = FileKind::kRegular;
    status.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  }
  status.links = info.nNumberOfLinks;
  status.modified = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
      info.ftLastWriteTime.dwLowDateTime);
  status.identity = {info.dwVolumeSerialNumber,
                     (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
  return status;
}

FileStatus status_of_path(const std::string& path, bool follow) {
  std::error_code ec;
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  HANDLE h = create_file(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, flags, ec);
  if (h == INVALID_HANDLE_VALUE) return {};
  FileStatus status = status_of_handle(h);
  ::CloseHandle(h);
  return status;
}

// After a refused open: a directory at the name is reported as such.
void explain_refusal(const std::string& path, std::error_code& ec) {
  if (ec.value() == ERROR_ACCESS_DENIED &&
      status_of_path(path, true).kind == FileKind::kDirectory) {
    ec = error_of(std::errc::is_a_directory);
  }
}

DWORD access_rights(Access access) {
  switch (access) {
    case Access::kRead:
      return GENERIC_READ;
    case Access::kWrite:
      return GENERIC_WRITE;
    case Access::kReadWrite:
      return GENERIC_READ | GENERIC_WRITE;
    case Access::kAppend:
      // Without FILE_WRITE_DATA every write goes to the end of the file.
      return FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
  }
  return GENERIC_READ;
}

}  // namespace

FileStatus status_no_follow(const std::string& path) { return status_of_path(path, false); }

FileStatus status_followed(const std::string& path) { return status_of_path(path, true); }

void File::close() {
  if (is_open()) ::CloseHandle(raw(handle_));
  handle_ = kNoHandle;
}

void File::close_checked(std::error_code& ec) {
  HANDLE h = raw(handle_);
  handle_ = kNoHandle;
  if (h != INVALID_HANDLE_VALUE && !::CloseHandle(h)) ec = last_error();
}

File File::open(const std::string& path, Access access, bool create, std::error_code& ec,
                FileStatus* opened) {
  ec.clear();
  HANDLE h = create_file(path, access_rights(access), create ? OPEN_ALWAYS : OPEN_EXISTING, 0, ec);
  if (h == INVALID_HANDLE_VALUE) {
    explain_refusal(path, ec);
    return File();
  }
  File file(stored(h));
  if (opened != nullptr) *opened = file.status();
  return file;
}

File File::open_regular_source(const std::string& path, std::error_code& ec, FileStatus* status,
                               bool /*look_first*/) {
  ec = refusal_before_open(path);
  if (ec) return File();
  HANDLE h = create_file(path, GENERIC_READ, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, ec);
  if (h == INVALID_HANDLE_VALUE) return File();
  File file(stored(h));
  const FileStatus opened = file.status();
  if (opened.kind != FileKind::kRegular) {
    ec = error_of(std::errc::not_supported);
    return File();
  }
  if (reparse_tag(h) != 0) {
    // A deduplicated or placeholder file is read through the driver that
    // keeps its bytes: opened again as the system opens it, and taken only
    // when that is the very file.
    File through(stored(create_file(path, GENERIC_READ, OPEN_EXISTING, 0, ec)));
    if (!through.is_open()) return File();
    if (through.status().identity != opened.identity) {
      ec = error_of(std::errc::not_supported);
      return File();
    }
    file = std::move(through);
  }
  if (status != nullptr) *status = opened;
  return file;
}

// Windows files get their access from the directory's inherited ACL, which
// the replacement keeps: `owner_only` changes nothing here.
File File::create_exclusive(const std::string& path, std::error_code& ec, bool /*owner_only*/,
                            const FileStatus* /*directory*/) {
  ec.clear();
  HANDLE h =
      create_file(path, GENERIC_READ | GENERIC_WRITE, CREATE_NEW, FILE_FLAG_OPEN_REPARSE_POINT, ec);
  if (h == INVALID_HANDLE_VALUE) {
    if (ec.value() == ERROR_FILE_EXISTS || ec.value() == ERROR_ALREADY_EXISTS) {
      ec = error_of(std::errc::file_exists);
    }
    return File();
  }
  return File(stored(h));
}

namespace {

// Opens `name` inside the open directory `parent` with `options`, the name
// itself even when it is a reparse point unless `through` is set.
HANDLE open_relative(HANDLE parent, const std::string& name, ACCESS_MASK access, ULONG options,
                     bool through, std::error_code& ec) {
  std::optional<std::wstring> wide = widen(name);
  if (!wide || wide->empty()) {
    ec = system_error(ERROR_INVALID_NAME);
    return nullptr;
  }
  UNICODE_STRING unicode{};
  unicode.Buffer = wide->data();
  unicode.Length = static_cast<USHORT>(wide->size() * sizeof(wchar_t));
  unicode.MaximumLength = unicode.Length;
  OBJECT_ATTRIBUTES attributes{};
  InitializeObjectAttributes(&attributes, &unicode, OBJ_CASE_INSENSITIVE, parent, nullptr);
  IO_STATUS_BLOCK io{};
  HANDLE h = nullptr;
  const NTSTATUS status =
      ::NtCreateFile(&h, access | SYNCHRONIZE, &attributes, &io, nullptr, 0, kShareAll, FILE_OPEN,
                     options | (through ? 0 : FILE_OPEN_REPARSE_POINT) |
                         FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_FOR_BACKUP_INTENT,
                     nullptr, 0);
  if (status < 0) {
    ec = system_error(::RtlNtStatusToDosError(status));
    return nullptr;
  }
  return h;
}

}  // namespace

File File::open_regular_at(const File& directory, const std::string& name, std::error_code& ec,
                           FileStatus* status) {
  ec.clear();
  HANDLE h =
      open_relative(raw(directory.handle_), name, GENERIC_READ, FILE_NON_DIRECTORY_FILE, false, ec);
  if (h == nullptr) return File();
  File file(stored(h));
  const FileStatus opened = file.status();
  if (opened.kind != FileKind::kRegular) {
    ec = error_of(opened.kind == FileKind::kSymlink ? std::errc::too_many_symbolic_link_levels
                                                    : std::errc::not_supported);
    return File();
  }
  if (status != nullptr) *status = opened;
  if (reparse_tag(h) != 0) {  // see open_regular_source
    HANDLE t = open_relative(raw(directory.handle_), name, GENERIC_READ, FILE_NON_DIRECTORY_FILE,
                             true, ec);
    if (t == nullptr) return File();
    File through(stored(t));
    const FileStatus followed = through.status();
    if (followed.identity != opened.identity) {
      ec = error_of(std::errc::not_supported);
      return File();
    }
    if (status != nullptr) *status = followed;
    return through;
  }
  return file;
}

File File::open_directory_at(const File& directory, const std::string& name, std::error_code& ec) {
  ec.clear();
  HANDLE h = open_relative(raw(directory.handle_), name, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                           FILE_DIRECTORY_FILE, false, ec);
  if (h == nullptr) return File();
  File file(stored(h));
  const FileKind kind = file.status().kind;
  if (kind != FileKind::kDirectory) {
    ec = error_of(kind == FileKind::kSymlink ? std::errc::too_many_symbolic_link_levels
                                             : std::errc::not_supported);
    return File();
  }
  return file;
}

// `owner_only` changes nothing here, as for create_exclusive, and the
// directory tells a new file nothing that the system does not give it.
File File::create_temporary(const std::string& path, std::error_code& ec, bool /*owner_only*/,
                            const FileStatus* /*directory*/) {
  ec.clear();
  std::optional<std::wstring> wide = widen(path);
  if (!wide) {
    ec = system_error(ERROR_INVALID_NAME);
    return File();
  }
  // Shared for reading and writing, not for deleting: the name stays this
  // file's as long as the handle is open. DELETE lets the handle itself
  // rename and delete it.
  HANDLE h = ::CreateFileW(wide->c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_NEW,
                           FILE_FLAG_OPEN_REPARSE_POINT | FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    ec = last_error();
    if (ec.value() == ERROR_FILE_EXISTS || ec.value() == ERROR_ALREADY_EXISTS) {
      ec = error_of(std::errc::file_exists);
    }
    return File();
  }
  return File(stored(h));
}

std::error_code File::missing_file_error() { return system_error(ERROR_FILE_NOT_FOUND); }

// A name that cannot be widened is left to the create that follows.
bool File::remove_standing(const std::string& path, std::error_code& ec) {
  std::optional<std::wstring> wide = widen(path);
  if (!wide || ::DeleteFileW(wide->c_str()) || ::GetLastError() == ERROR_FILE_NOT_FOUND) {
    return true;
  }
  ec = last_error();
  return false;
}

File File::open_unshared(const std::string& path, std::error_code& ec, FileStatus* opened,
                         const FileStatus* /*directory*/) {
  ec.clear();
  HANDLE h = create_file(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS,
                         FILE_FLAG_OPEN_REPARSE_POINT, ec);
  if (h == INVALID_HANDLE_VALUE) {
    explain_refusal(path, ec);
    return File();
  }
  File file(stored(h));
  const FileStatus status = file.status();
  if (status.kind == FileKind::kDirectory) {
    ec = error_of(std::errc::is_a_directory);
    return File();
  }
  if (status.kind == FileKind::kSymlink ||
      (status.kind == FileKind::kRegular && status.links > 1)) {
    file.close();
    return fresh_with_status(path, ec, opened);
  }
  if (opened != nullptr) *opened = status;
  return file;
}

File File::open_directory(const std::string& path, std::error_code& ec) {
  ec.clear();
  HANDLE h = create_file(path, GENERIC_READ, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, ec);
  if (h == INVALID_HANDLE_VALUE) return File();
  File file(stored(h));
  if (file.status().kind != FileKind::kDirectory) {
    ec = error_of(std::errc::not_a_directory);
    return File();
  }
  return file;
}

FileStatus File::status() const { return status_of_handle(raw(handle_)); }

}  // namespace quorvine::host
