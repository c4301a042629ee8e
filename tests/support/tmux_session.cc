#include "support/tmux_session.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/binary_run.h"

extern char** environ;

namespace quorvine::test {
namespace {

constexpr char kSession[] = "quorvine";

struct Spawned {
  int status = -1;
  std::string output;
};

// The environment tmux itself runs with: ours, minus what would tie it to an
// outer tmux, with a UTF-8 locale so the pane's text is read back as UTF-8.
std::vector<std::string> tmux_environment() {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view entry(*e);
    if (entry.starts_with("TMUX=") || entry.starts_with("TMUX_PANE=") ||
        entry.starts_with("LC_ALL=") || entry.starts_with("LANG=")) {
      continue;
    }
    env.emplace_back(entry);
  }
  env.emplace_back("LANG=C.UTF-8");
  return env;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// Runs `args` (args[0] found on PATH) and collects its standard output.
Spawned spawn_and_read(std::vector<std::string> args) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::vector<std::string> env = tmux_environment();
  std::vector<char*> argv = pointers(args);
  std::vector<char*> envp = pointers(env);
  pid_t pid = -1;
  int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  Spawned result;
  if (rc != 0) {
    ::close(pipe_fds[0]);
    return result;
  }
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
    if (n > 0) {
      result.output.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(pipe_fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  return result;
}

// One word for /bin/sh.
std::string shell_quoted(std::string_view word) {
  std::string out = "'";
  for (char c : word) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  out += '\'';
  return out;
}

void sleep_milliseconds(int ms) {
  timespec t{ms / 1000, (ms % 1000) * 1'000'000L};
  while (::nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The processes whose parent is `parent`, from /proc.
std::vector<pid_t> children_of(pid_t parent) {
  std::vector<pid_t> found;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return found;
  while (const dirent* entry = ::readdir(proc)) {
    char* end = nullptr;
    long pid = std::strtol(entry->d_name, &end, 10);
    if (pid <= 0 || *end != '\0') continue;
    std::ifstream in(std::string("/proc/") + entry->d_name + "/stat");
    std::stringstream text;
    text << in.rdbuf();
    // "pid (name) state ppid ...": the name may hold spaces and parentheses.
    std::string stat = text.str();
    std::size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    long ppid = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %ld", &state, &ppid) == 2 && ppid == parent) {
      found.push_back(static_cast<pid_t>(pid));
    }
  }
  ::closedir(proc);
  return found;
}

}  // namespace

bool TmuxSession::available() { return spawn_and_read({"tmux", "-V"}).status == 0; }

TmuxSession::TmuxSession(const std::vector<std::string>& argv, const TmuxOptions& options) {
  static std::atomic<int> counter{0};
  socket_ = "quorvine-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);

  const char* base = std::getenv("TMPDIR");
  std::string dir =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/qv-tmux-XXXXXX";
  if (::mkdtemp(dir.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  status_dir_ = dir;
  status_path_ = dir + "/status";

  // The pane's shell records the command's status in a file: tmux itself
  // does not always learn the status of a command that ends quickly.
  // A path names a program of this build, which a cross build starts through
  // its emulator; a bare name is a program of this machine.
  const std::vector<std::string> program =
      argv.empty() || argv.front().find('/') == std::string::npos ? argv : emulated(argv);
  std::string command = "env -i";
  for (const auto* words : {&options.environment, &program}) {
    for (const std::string& word : *words) {
      command += ' ';
      command += shell_quoted(word);
    }
  }
  command += "; echo $? > " + shell_quoted(status_path_);
  if (!options.after.empty()) command += "; " + options.after;

  // The options are set in the same client call that creates the session,
  // so they hold before the command can exit: the pane is kept after the
  // command ends, without a notice drawn over it, and without a status line.
  Spawned started = spawn_and_read({"tmux",
                                    "-u",
                                    "-L",
                                    socket_,
                                    "-f",
                                    "/dev/null",
                                    "set-option",
                                    "-g",
                                    "remain-on-exit",
                                    "on",
                                    ";",
                                    "set-option",
                                    "-g",
                                    "remain-on-exit-format",
                                    "",
                                    ";",
                                    "set-option",
                                    "-g",
                                    "status",
                                    "off",
                                    ";",
                                    "set-option",
                                    "-g",
                                    "default-shell",
                                    "/bin/sh",
                                    ";",
                                    "new-session",
                                    "-d",
                                    "-s",
                                    kSession,
                                    "-x",
                                    std::to_string(options.columns),
                                    "-y",
                                    std::to_string(options.rows),
                                    "-c",
                                    options.cwd,
                                    command});
  if (started.status != 0) {
    spawn_and_read({"tmux", "-L", socket_, "kill-server"});
    ::rmdir(status_dir_.c_str());
    throw std::runtime_error("tmux could not start the session");
  }
  running_ = true;
}

TmuxSession::~TmuxSession() {
  if (running_) tmux({"kill-server"});
  ::unlink(status_path_.c_str());
  ::rmdir(status_dir_.c_str());
}

std::string TmuxSession::tmux(const std::vector<std::string>& args) const {
  std::vector<std::string> full = {"tmux", "-u", "-L", socket_};
  full.insert(full.end(), args.begin(), args.end());
  return spawn_and_read(full).output;
}

std::vector<std::string> TmuxSession::screen() const {
  return split_lines(tmux({"capture-pane", "-p", "-t", kSession}));
}

TmuxCursor TmuxSession::cursor() const {
  std::string text = tmux({"display-message", "-p", "-t", kSession, "#{cursor_y} #{cursor_x}"});
  TmuxCursor at;
  if (std::sscanf(text.c_str(), "%d %d", &at.row, &at.column) == 2) {
    ++at.row;
    ++at.column;
  }
  return at;
}

void TmuxSession::send_keys(std::string_view keys) const {
  tmux({"send-keys", "-t", kSession, "-l", std::string(keys)});
}

bool TmuxSession::signal_command(int signal) const {
  std::string text = tmux({"display-message", "-p", "-t", kSession, "#{pane_pid}"});
  long shell = std::strtol(text.c_str(), nullptr, 10);
  if (shell <= 0) return false;
  // The pane's shell runs the command as its one child ("env -i" execs it).
  std::vector<pid_t> children = children_of(static_cast<pid_t>(shell));
  if (children.size() != 1) return false;
  return ::kill(children[0], signal) == 0;
}

bool TmuxSession::wait_for_text(std::string_view text, int timeout_ms) const {
  for (int waited = 0;; waited += 20) {
    for (const std::string& line : screen()) {
      if (line.find(text) != std::string::npos) return true;
    }
    if (waited >= timeout_ms) return false;
    sleep_milliseconds(20);
  }
}

std::optional<int> TmuxSession::wait_for_exit(int timeout_ms) const {
  for (int waited = 0;; waited += 20) {
    std::string dead = tmux({"display-message", "-p", "-t", kSession, "#{pane_dead}"});
    if (dead.starts_with("1")) {
      // The pane's shell wrote the status before it ended.
      std::FILE* file = std::fopen(status_path_.c_str(), "r");
      int status = -1;
      if (file != nullptr) {
        if (std::fscanf(file, "%d", &status) != 1) status = -1;
        std::fclose(file);
      }
      return status;
    }
    if (waited >= timeout_ms) return std::nullopt;
    sleep_milliseconds(20);
  }
}

}  // namespace quorvine::test
