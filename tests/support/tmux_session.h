// Runs a command inside a real terminal: a detached tmux session on a private
// server, so tests can read back the screen the command drew, type at it and
// learn how it exited. No test framework in here.
#ifndef QUORVINE_TESTS_SUPPORT_TMUX_SESSION_H_
#define QUORVINE_TESTS_SUPPORT_TMUX_SESSION_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvine::test {

struct TmuxOptions {
  std::string cwd = ".";
  // The command's whole environment ("NAME=value"); nothing else is passed.
  std::vector<std::string> environment = {"PATH=/usr/bin:/bin", "LANG=C.UTF-8",
                                          "TERM=tmux-256color"};
  int rows = 25;
  int columns = 80;
  // A /bin/sh command the pane runs after the command has ended (and its
  // status is recorded), on the same terminal: to look at what the command
  // left behind, as the next program would find it.
  std::string after;
};

struct TmuxCursor {
  int row = 0;  // from 1
  int column = 0;
};

class TmuxSession {
 public:
  // Whether a tmux client can be run at all (tests skip when not).
  static bool available();

  // Starts argv[0] (a path: a program of this build, through the emulator in
  // a cross build; or a name looked up on the environment's PATH) with the
  // remaining arguments in a new session of its own server. The
  // pane stays on screen after the command exits. Throws std::runtime_error
  // when tmux cannot start it.
  TmuxSession(const std::vector<std::string>& argv, const TmuxOptions& options = {});
  // Kills the session's server.
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // The visible pane as UTF-8 text: one entry per row, trailing blanks cut.
  std::vector<std::string> screen() const;
  TmuxCursor cursor() const;
  // Types `keys` literally.
  void send_keys(std::string_view keys) const;
  // Sends `signal` to the command (not to the pane's shell). False when the
  // command is not running.
  bool signal_command(int signal) const;
  // Polls the screen until some row contains `text`; false after the timeout.
  bool wait_for_text(std::string_view text, int timeout_ms = 10000) const;
  // The command's exit status once it has exited (128 + the signal number
  // when a signal ended it, as a shell reports it; -1 when the status was
  // lost), or nothing when it is still running after the timeout.
  std::optional<int> wait_for_exit(int timeout_ms = 10000) const;

 private:
  std::string tmux(const std::vector<std::string>& args) const;

  std::string socket_;
  std::string status_dir_;
  std::string status_path_;
  bool running_ = false;
};

}  // namespace quorvine::test

#endif  // QUORVINE_TESTS_SUPPORT_TMUX_SESSION_H_
