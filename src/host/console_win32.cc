#include "host/console_win32.h"

#include <windows.h>

#include "host/signals_win32.h"

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif
#ifndef DISABLE_NEWLINE_AUTO_RETURN
#define DISABLE_NEWLINE_AUTO_RETURN 0x0008
#endif

namespace quorvine::host {
namespace {

// Collected output is written out early once it grows this large.
constexpr std::size_t kFlushThreshold = std::size_t{64} * 1024;

bool is_console(HANDLE h, DWORD* mode) {
  return h != nullptr && h != INVALID_HANDLE_VALUE && ::GetFileType(h) == FILE_TYPE_CHAR &&
         ::GetConsoleMode(h, mode) != 0;
}

// The length of `bytes` without a UTF-8 sequence cut off at its end, which
// waits for the rest before it is converted.
std::size_t complete_utf8_length(std::string_view bytes) {
  std::size_t n = bytes.size();
  for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
    unsigned char c = static_cast<unsigned char>(bytes[n - back]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    std::size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return need > back ? n - back : n;
  }
  return n;
}

void pause_milliseconds(DWORD ms) { ::Sleep(ms); }

// Writes complete UTF-8 text to a console as UTF-16, right whatever code
// page the console has. False when the console refuses.
bool write_console(HANDLE h, std::string_view utf8) {
  if (utf8.empty()) return true;
  const int size = static_cast<int>(utf8.size());
  const int wide_length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(wide_length > 0 ? wide_length : 0), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), wide_length);
  const wchar_t* rest = wide.data();
  DWORD left = static_cast<DWORD>(wide.size());
  while (left > 0) {
    DWORD done = 0;
    if (!::WriteConsoleW(h, rest, left, &done, nullptr) || done == 0) return false;
    rest += done;
    left -= done;
  }
  return true;
}

// Writes the bytes as they are (a file or a pipe). False when the system
// refuses.
bool write_raw(HANDLE h, std::string_view rest) {
  while (!rest.empty()) {
    DWORD done = 0;
    DWORD chunk = static_cast<DWORD>(rest.size() > (1u << 30) ? (1u << 30) : rest.size());
    if (!::WriteFile(h, rest.data(), chunk, &done, nullptr) || done == 0) return false;
    rest.remove_prefix(done);
  }
  return true;
}

}  // namespace

WindowsConsole::WindowsConsole()
    : output_(::GetStdHandle(STD_OUTPUT_HANDLE)),
      input_(::GetStdHandle(STD_INPUT_HANDLE)),
      errors_(::GetStdHandle(STD_ERROR_HANDLE)) {
  DWORD output_mode = 0;
  DWORD input_mode = 0;
  DWORD errors_mode = 0;
  output_is_console_ = is_console(output_, &output_mode);
  input_is_console_ = is_console(input_, &input_mode);
  errors_is_console_ = is_console(errors_, &errors_mode);
  if (!output_is_console_) return;

  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (::GetConsoleScreenBufferInfo(output_, &info)) {
    int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    int columns = info.srWindow.Right - info.srWindow.Left + 1;
    if (rows > 0) size_.rows = rows;
    if (columns > 0) size_.columns = columns;
  }
  keep_console_restore(output_, ::GetConsoleOutputCP(), output_mode);
  ::SetConsoleOutputCP(CP_UTF8);
  // Line ends are the writer's own CR LF, as on a raw terminal.
  ::SetConsoleMode(output_, output_mode | ENABLE_PROCESSED_OUTPUT |
                                ENABLE_VIRTUAL_TERMINAL_PROCESSING | DISABLE_NEWLINE_AUTO_RETURN);
}

WindowsConsole::~WindowsConsole() {
  flush();
  if (output_is_console_) restore_console_once();
}

void WindowsConsole::write(std::string_view bytes) {
  pending_.append(bytes);
  if (pending_.size() >= kFlushThreshold) flush();
}

void WindowsConsole::flush() {
  if (output_broken_) {
    pending_.clear();
    return;
  }
  if (output_is_console_) {
    // A UTF-8 sequence cut at the end waits for the next write.
    std::size_t length = complete_utf8_length(pending_);
    if (length == 0) return;
    if (!write_console(output_, std::string_view(pending_).substr(0, length))) {
      output_broken_ = true;
    }
    pending_.erase(0, length);
    return;
  }
  if (!write_raw(output_, pending_)) output_broken_ = true;
  pending_.clear();
}

void WindowsConsole::write_error(std::string_view bytes) {
  flush();
  if (errors_is_console_) {
    // The console may share the screen whose line ends are the writer's own
    // (DISABLE_NEWLINE_AUTO_RETURN): a bare LF is sent as CR LF, as a POSIX
    // terminal shows it.
    std::string lines;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) lines += '\r';
      lines += bytes[i];
    }
    write_console(errors_, lines);
  } else if (errors_ != nullptr && errors_ != INVALID_HANDLE_VALUE) {
    write_raw(errors_, bytes);
  }
}

void WindowsConsole::set_terminal_undo(std::string_view bytes) {
  flush();
  if (output_is_console_) keep_terminal_undo(bytes);
}

void WindowsConsole::wait_for_key() {
  flush();
  DWORD saved_mode = 0;
  if (!::GetConsoleMode(input_, &saved_mode)) return;
  // Every key counts, Ctrl-C included; nothing is echoed or edited.
  ::SetConsoleMode(input_, saved_mode & ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT |
                                                            ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT));
  pause_milliseconds(250);
  ::FlushConsoleInputBuffer(input_);
  for (;;) {
    INPUT_RECORD record{};
    DWORD got = 0;
    if (!::ReadConsoleInputW(input_, &record, 1, &got)) break;
    if (got == 1 && record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) break;
  }
  pause_milliseconds(50);
  ::FlushConsoleInputBuffer(input_);
  ::SetConsoleMode(input_, saved_mode);
}

}  // namespace quorvine::host
