#include "base/run_error.h"

#include <cstdio>

namespace quorvine {

std::string_view error_message(int number) {
  switch (number) {
    case kIllegalFunctionCall:
      return "Illegal function call";
    case kOutOfMemory:
      return "Out of memory";
    case kOutOfStringSpace:
      return "Out of string space";
    case kDeviceFault:
      return "Device fault";
    case kInternalError:
      return "Internal error";
    case kBadFileNameOrNumber:
      return "Bad file name or number";
    case kFileNotFound:
      return "File not found";
    case kFileAlreadyOpen:
      return "File already open";
    case kDeviceIoError:
      return "Device I/O error";
    case kDiskFull:
      return "Disk full";
    case kInputPastEnd:
      return "Input past end of file";
    case kBadFileName:
      return "Bad file name";
    case kTooManyFiles:
      return "Too many files";
    case kDeviceUnavailable:
      return "Device unavailable";
    case kPermissionDenied:
      return "Permission denied";
    case kDiskNotReady:
      return "Disk not ready";
    case kDiskMediaError:
      return "Disk-media error";
    case kPathFileAccessError:
      return "Path/File access error";
    case kPathNotFound:
      return "Path not found";
    default:
      return "Unprintable error";
  }
}

std::string format_site(Site site) {
  char buf[10];
  std::snprintf(buf, sizeof buf, "%04X:%04X", static_cast<unsigned>(site.segment),
                static_cast<unsigned>(site.offset));
  return buf;
}

void raise_error(int number, Site site) { throw RunError{number, site}; }

void raise_host_error(int number, Site site, std::string_view path, const std::error_code& ec) {
  throw RunError{number, site, std::string(path), ec ? ec.message() : std::string()};
}

void join_checked(std::string& text, std::string_view piece, Site site) {
  if (text.size() + piece.size() > kMaxStringLength) raise_error(kIllegalFunctionCall, site);
  text.append(piece);
}

}  // namespace quorvine
