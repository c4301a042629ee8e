// Windows file system: wide-character calls throughout, byte strings of the
// run taken as UTF-8, and the one owner of file handles. Windows resolves
// case, drive letters and device names itself; what the system refuses comes
// back as its own code (std::system_category), what the host refuses by
// itself as a generic one.
#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "host/file_system.h"
#include "host/name_scope.h"
#include "host/name_scope_platform.h"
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

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool ascii_letter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

// "C:\a\b" gives {"C:\a", "b"}; "C:\b" gives {"C:\", "b"}; "C:b" gives
// {"C:", "b"}; a path without a separator lies in ".".
PathParts split_path(const std::string& path) {
  const std::size_t cut = path.find_last_of("\\/");
  const bool drive = path.size() >= 2 && path[1] == ':';
  if (cut == std::string::npos) {
    if (drive) return {path.substr(0, 2), path.substr(2)};
    return {".", path};
  }
  // A separator that is the root of the path (or of its drive) stays.
  const std::size_t root = drive ? 2 : 0;
  if (cut == root) return {path.substr(0, cut + 1), path.substr(cut + 1)};
  return {path.substr(0, cut), path.substr(cut + 1)};
}

std::string join_path(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  if (is_separator(directory.back()) || (directory.size() == 2 && directory[1] == ':')) {
    return directory + name;
  }
  return directory + "\\" + name;
}

// Windows finds names without regard to case, and knows its drives and
// devices: the name is the path.
std::string resolve_path(std::string_view name) { return std::string(name); }

// The system finds every name without regard to case itself; whether a name
// stands is not looked at.
ResolvedName platform::resolve_name(std::string_view name, NameScope*) {
  return {std::string(name), false};
}

std::string platform::resolve_directory_of(std::string_view name, NameScope*) {
  return split_path(std::string(name)).directory;
}

bool is_null_device_name(std::string_view component) {
  std::string_view stem = component.substr(0, component.find('.'));
  return equal_ignoring_case(stem, "nul");
}

bool step_lines_are_commands() { return true; }

bool program_expands_wildcards() { return true; }

bool names_a_drive(std::string_view name) {
  if (name.size() < 2 || name[1] != ':' || !ascii_letter(static_cast<unsigned char>(name[0]))) {
    return false;
  }
  const wchar_t root[] = {static_cast<wchar_t>(name[0]), L':', L'\\', L'\0'};
  return ::GetDriveTypeW(root) == DRIVE_NO_ROOT_DIR;
}

bool is_forbidden_name_byte(unsigned char c) {
  return c < 32 || c == '"' || c == '*' || c == '?' || c == '<' || c == '>' || c == '|';
}

std::size_t full_path_length(const std::string& path) {
  std::optional<std::wstring> wide = widen(path);
  if (!wide) return path.size();
  DWORD n = ::GetFullPathNameW(wide->c_str(), 0, nullptr, nullptr);
  // The length without the terminating NUL that the first call counts.
  return n > 0 ? n - 1 : path.size();
}

std::size_t platform::full_path_length(const std::string& path, std::optional<std::size_t>&) {
  return host::full_path_length(path);
}

std::size_t max_path_length() { return MAX_PATH - 1; }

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

File File::open_regular_at(const File& directory, const std::string& name, std::error_code& ec) {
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
  if (reparse_tag(h) != 0) {  // see open_regular_source
    HANDLE t = open_relative(raw(directory.handle_), name, GENERIC_READ, FILE_NON_DIRECTORY_FILE,
                             true, ec);
    if (t == nullptr) return File();
    File through(stored(t));
    if (through.status().identity != opened.identity) {
      ec = error_of(std::errc::not_supported);
      return File();
    }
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

FileStatus File::status() const { return status_of_handle(raw(handle_)); }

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

}  // namespace quorvine::host
