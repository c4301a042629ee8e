// The one failure type of a run. Whatever fails (a file operation, a string
// that would grow past its limit, a command line that is too long) throws a
// RunError where it happens; only the top of the run catches it, writes the
// report and sets the exit status.
#ifndef QUORVINE_BASE_RUN_ERROR_H_
#define QUORVINE_BASE_RUN_ERROR_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace quorvine {

// Error numbers of the run, with the message each one reports.
enum ErrorNumber : int {
  kIllegalFunctionCall = 5,
  kOutOfMemory = 7,
  kOutOfStringSpace = 14,
  kDeviceFault = 25,
  kInternalError = 51,
  kBadFileNameOrNumber = 52,
  kFileNotFound = 53,
  kFileAlreadyOpen = 55,
  kDeviceIoError = 57,
  kDiskFull = 61,
  kInputPastEnd = 62,
  kBadFileName = 64,
  kTooManyFiles = 67,
  kDeviceUnavailable = 68,
  kPermissionDenied = 70,
  kDiskNotReady = 71,
  kDiskMediaError = 72,
  kPathFileAccessError = 75,
  kPathNotFound = 76,
};

// The message of an error number; "Unprintable error" for a number the run
// cannot meet.
std::string_view error_message(int number);

// A fixed identification of the operation that failed, shown in the report
// as four hex digits, a colon and four more. Every call site that can fail
// has its own constant (see sites.h), so the value is stable across builds.
struct Site {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;

  // The same site moved by `delta` within its segment: the file layer uses
  // this to tell the open of a channel from later reads and writes on it.
  constexpr Site plus(std::uint16_t delta) const {
    return Site{segment, static_cast<std::uint16_t>(offset + delta)};
  }
  friend constexpr bool operator==(Site, Site) = default;
};

// "2F4A:0084".
std::string format_site(Site site);

struct RunError {
  RunError() = default;
  RunError(int number_, Site site_, std::string path_ = {}, std::string cause_ = {})
      : number(number_), site(site_), path(std::move(path_)), cause(std::move(cause_)) {}

  int number = 0;
  Site site;
  // What the run knows of the cause, when the host refused an operation: the
  // host path it named and the system's words for the refusal. Either may be
  // empty. The report on the screen shows neither; a hook's one-line reason
  // does.
  std::string path;
  std::string cause;
};

[[noreturn]] void raise_error(int number, Site site);
// The same for an operation of the host on `path` that failed with `ec` (an
// empty `ec` leaves the cause empty).
[[noreturn]] void raise_host_error(int number, Site site, std::string_view path,
                                   const std::error_code& ec = {});

// Every byte string of the run holds at most this many bytes.
inline constexpr std::size_t kMaxStringLength = 32767;

// Appends `piece` to `text`, failing with "Illegal function call" when the
// result would pass the string limit.
void join_checked(std::string& text, std::string_view piece, Site site);

}  // namespace quorvine

#endif  // QUORVINE_BASE_RUN_ERROR_H_
