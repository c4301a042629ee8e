#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>

#include "host/console.h"
#include "host/signals.h"

namespace quorvine::host {
namespace {

struct Ending {
  std::string output;  // what the child wrote to standard output
  int signal = 0;      // the signal that ended it, or 0
  int status = -1;     // its exit status when it exited
};

// Runs `body` in a child whose standard output is a pipe; the child exits
// with 0 if `body` returns.
Ending run_child(const std::function<void()>& body) {
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe");
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    ::dup2(fds[1], 1);
    ::close(fds[0]);
    ::close(fds[1]);
    rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);  // SIGQUIT would dump one
    body();
    ::_exit(0);
  }
  ::close(fds[1]);
  Ending ending;
  char buffer[256];
  for (;;) {
    ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n > 0) {
      ending.output.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) ending.signal = WTERMSIG(status);
  if (WIFEXITED(status)) ending.status = WEXITSTATUS(status);
  return ending;
}

TEST(TerminationSignals, SendTheUndoThenEndTheProcessByThatSignal) {
  for (int signal : {SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(signal);
    Ending ending = run_child([signal] {
      ignore_break_key();
      restore_terminal_on_termination();
      PosixConsole console;
      console.write("drawn ");
      console.set_terminal_undo("undo");
      ::raise(SIGINT);  // the break key does not end the run
      console.write("pending ");
      ::raise(signal);
    });
    EXPECT_EQ(ending.output, "drawn undo") << "collected output is out before the undo is kept";
    EXPECT_EQ(ending.signal, signal);
  }
}

TEST(TerminationSignals, WithdrawnUndoSendsNothing) {
  Ending ending = run_child([] {
    restore_terminal_on_termination();
    PosixConsole console;
    console.set_terminal_undo("undo");
    console.write("reset");
    console.set_terminal_undo("");
    ::raise(SIGTERM);
  });
  EXPECT_EQ(ending.output, "reset");
  EXPECT_EQ(ending.signal, SIGTERM);
}

TEST(TerminationSignals, OneIgnoredFromTheStartStaysIgnored) {
  Ending ending = run_child([] {
    ::signal(SIGHUP, SIG_IGN);  // as nohup starts a program
    restore_terminal_on_termination();
    PosixConsole console;
    console.set_terminal_undo("undo");
    ::raise(SIGHUP);
  });
  EXPECT_EQ(ending.output, "");
  EXPECT_EQ(ending.signal, 0);
  EXPECT_EQ(ending.status, 0);
}

TEST(TerminationSignals, LongUndoIsCut) {
  const std::string long_undo(kMaxTerminalUndo + 10, 'u');
  Ending ending = run_child([&long_undo] {
    restore_terminal_on_termination();
    PosixConsole console;
    console.set_terminal_undo(long_undo);
    ::raise(SIGTERM);
  });
  EXPECT_EQ(ending.output, long_undo.substr(0, kMaxTerminalUndo));
}

}  // namespace
}  // namespace quorvine::host
