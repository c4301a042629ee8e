#include <errno.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "host/console.h"
#include "host/signals_posix.h"

namespace quorvine::host {
namespace {

constexpr int kOutput = 1;
constexpr int kInput = 0;
constexpr int kErrors = 2;
// Collected output is written out early once it grows this large, so a long
// ad-line list cannot pile up megabytes of screen updates.
constexpr std::size_t kFlushThreshold = std::size_t{64} * 1024;

void pause_milliseconds(long ms) {
  timespec left{ms / 1000, (ms % 1000) * 1'000'000};
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

// "UTF-8", "utf8", "UTF8" and the like.
bool names_utf8(const char* codeset) {
  if (codeset == nullptr) return false;
  std::string_view want = "utf8";
  std::size_t matched = 0;
  for (const char* p = codeset; *p != '\0'; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c == '-' || c == '_') continue;
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    if (matched == want.size() || c != static_cast<unsigned char>(want[matched])) return false;
    ++matched;
  }
  return matched == want.size();
}

// Asks the environment's locale without touching the program's own (which
// stays "C", so nothing else in the run becomes locale-dependent).
bool locale_uses_utf8() {
  locale_t wanted = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (wanted == static_cast<locale_t>(0)) return false;
  bool utf8 = names_utf8(::nl_langinfo_l(CODESET, wanted));
  ::freelocale(wanted);
  return utf8;
}

ConsoleSize terminal_size() {
  ConsoleSize size;
  winsize ws{};
  if (::ioctl(kOutput, TIOCGWINSZ, &ws) == 0) {
    if (ws.ws_row > 0) size.rows = ws.ws_row;
    if (ws.ws_col > 0) size.columns = ws.ws_col;
  }
  return size;
}

// Puts the saved terminal settings back however the wait ends, a
// termination signal included.
class TerminalSettingsGuard {
 public:
  explicit TerminalSettingsGuard(const termios& saved) : saved_(saved) {
    keep_terminal_settings(&saved_);
  }
  ~TerminalSettingsGuard() {
    ::tcsetattr(kInput, TCSANOW, &saved_);
    keep_terminal_settings(nullptr);
  }
  TerminalSettingsGuard(const TerminalSettingsGuard&) = delete;
  TerminalSettingsGuard& operator=(const TerminalSettingsGuard&) = delete;

 private:
  termios saved_;
};

// Writes every byte to `fd`, waiting while a terminal shared with a program
// that set it non-blocking is full. False when the system refuses (a closed
// or broken output).
bool write_all(int fd, std::string_view rest) {
  while (!rest.empty()) {
    ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n > 0) {
      rest.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd out{fd, POLLOUT, 0};
      ::poll(&out, 1, -1);
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

PosixConsole::PosixConsole() : output_is_terminal_(::isatty(kOutput) == 1) {
  if (output_is_terminal_) size_ = terminal_size();
}

bool PosixConsole::input_is_terminal() const {
  if (!input_is_terminal_) input_is_terminal_ = ::isatty(kInput) == 1;
  return *input_is_terminal_;
}

bool PosixConsole::errors_is_terminal() const {
  if (!errors_is_terminal_) errors_is_terminal_ = ::isatty(kErrors) == 1;
  return *errors_is_terminal_;
}

PosixConsole::~PosixConsole() { flush(); }

bool PosixConsole::utf8() const {
  if (!utf8_) utf8_ = locale_uses_utf8();
  return *utf8_;
}

void PosixConsole::write(std::string_view bytes) {
  pending_.append(bytes);
  if (pending_.size() >= kFlushThreshold) flush();
}

void PosixConsole::flush() {
  if (!output_broken_ && !write_all(kOutput, pending_)) output_broken_ = true;
  pending_.clear();
}

void PosixConsole::set_terminal_undo(std::string_view bytes) {
  flush();
  keep_terminal_undo(bytes);
}

void PosixConsole::write_error(std::string_view bytes) {
  flush();
  write_all(kErrors, bytes);
}

void PosixConsole::wait_for_key() {
  flush();
  termios saved{};
  if (::tcgetattr(kInput, &saved) != 0) return;
  TerminalSettingsGuard restore(saved);

  termios quiet = saved;
  // Every key counts, Ctrl-C, Ctrl-\ and Ctrl-S included, and none is echoed.
  quiet.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
  quiet.c_iflag &= ~static_cast<tcflag_t>(IXON);
  quiet.c_cc[VMIN] = 1;
  quiet.c_cc[VTIME] = 0;
  if (::tcsetattr(kInput, TCSANOW, &quiet) != 0) return;

  pause_milliseconds(250);
  ::tcflush(kInput, TCIFLUSH);
  char key = 0;
  while (::read(kInput, &key, 1) < 0 && errno == EINTR) {
  }
  // A key that sends several bytes (an arrow, a function key) is one press:
  // let the rest arrive, then drop it.
  pause_milliseconds(50);
  ::tcflush(kInput, TCIFLUSH);
}

}  // namespace quorvine::host
