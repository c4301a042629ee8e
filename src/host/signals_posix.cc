#include "host/signals_posix.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "host/console.h"
#include "host/signals.h"

namespace quorvine::host {
namespace {

constexpr int kTerminationSignals[] = {SIGTERM, SIGHUP, SIGQUIT};
// How long the handler waits for an output that takes no bytes (a terminal
// set non-blocking by another program) before it gives up on the undo.
constexpr int kOutputWaitMs = 1000;

// The handler's state, preallocated. It is changed only with the termination
// signals blocked, so the handler never sees half of a change.
char undo_bytes[kMaxTerminalUndo];
std::size_t undo_length = 0;
termios saved_settings;
bool settings_saved = false;

sigset_t termination_set() {
  sigset_t set;
  ::sigemptyset(&set);
  for (int signal : kTerminationSignals) ::sigaddset(&set, signal);
  return set;
}

class TerminationBlocked {
 public:
  TerminationBlocked() {
    sigset_t set = termination_set();
    ::pthread_sigmask(SIG_BLOCK, &set, &previous_);
  }
  ~TerminationBlocked() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  TerminationBlocked(const TerminationBlocked&) = delete;
  TerminationBlocked& operator=(const TerminationBlocked&) = delete;

 private:
  sigset_t previous_;
};

// Only async-signal-safe calls in here.
extern "C" void put_terminal_back_and_end(int signal) {
  const char* rest = undo_bytes;
  std::size_t left = undo_length;
  while (left > 0) {
    ssize_t n = ::write(1, rest, left);
    if (n > 0) {
      rest += n;
      left -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd out{1, POLLOUT, 0};
      if (::poll(&out, 1, kOutputWaitMs) <= 0) break;
    } else {
      break;
    }
  }
  if (settings_saved) ::tcsetattr(0, TCSANOW, &saved_settings);
  // The signal stays blocked until the handler returns; then its default
  // action ends the process.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  ::sigemptyset(&fallback.sa_mask);
  ::sigaction(signal, &fallback, nullptr);
  ::raise(signal);
}

}  // namespace

void ignore_break_key() {
  ::signal(SIGINT, SIG_IGN);
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
}

void restore_terminal_on_termination() {
  struct sigaction handler {};
  handler.sa_handler = put_terminal_back_and_end;
  handler.sa_mask = termination_set();
  for (int signal : kTerminationSignals) {
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &handler, nullptr);
  }
}

void keep_terminal_undo(std::string_view bytes) {
  TerminationBlocked blocked;
  undo_length = std::min(bytes.size(), sizeof undo_bytes);
  if (undo_length > 0) std::memcpy(undo_bytes, bytes.data(), undo_length);
}

void keep_terminal_settings(const termios* settings) {
  TerminationBlocked blocked;
  settings_saved = settings != nullptr;
  if (settings_saved) saved_settings = *settings;
}

}  // namespace quorvine::host
