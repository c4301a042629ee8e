#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "support/binary_run.h"
#include "support/scratch_dir.h"

namespace quorvine::test {
namespace {

std::string temp_file() {
  std::string pattern = temp_base() + "/qv-out-XXXXXX";
  int fd = ::mkstemp(pattern.data());
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  ::close(fd);
  return pattern;
}

std::string slurp_and_remove(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  ::unlink(path.c_str());
  return s.str();
}

// The machine field of the ELF program at `path`, or 0 when it is no ELF
// file (a script).
unsigned elf_machine(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char header[20] = {};
  if (!in.read(header, sizeof header) || std::string_view(header, 4) !=
                                             "\x7f"
                                             "ELF")
    return 0;
  return static_cast<unsigned char>(header[18]) | static_cast<unsigned char>(header[19]) << 8;
}

// In a cross build the programs built for its machine start through the
// emulator; the tools of the machine running the tests (a shell, Python,
// zip) start as they are.
std::vector<std::string> command_for(const std::string& program) {
  const std::vector<std::string> emulator = emulated({program});
  if (emulator.size() == 1 || elf_machine(program) != elf_machine(quorvine_binary())) {
    return {program};
  }
  return emulator;
}

// A copy of `binary` that every user can reach and run, made once per
// process and removed with it.
const std::string& reachable_copy(const std::string& binary) {
  static ScratchDir dir;
  static std::map<std::string, std::string> copies;
  auto [at, added] = copies.try_emplace(binary);
  if (added) {
    namespace fs = std::filesystem;
    at->second =
        dir.path_of(std::to_string(copies.size()) + "-" + fs::path(binary).filename().string());
    fs::copy_file(binary, at->second);
    ::chmod(dir.path().c_str(), 0755);
    ::chmod(at->second.c_str(), 0755);
  }
  return at->second;
}

}  // namespace

BinaryRun run_binary(const std::string& binary, const std::string& cwd, const RunOptions& options) {
  std::string out_path = temp_file();
  std::string err_path = temp_file();
  ::chmod(out_path.c_str(), 0666);
  ::chmod(err_path.c_str(), 0666);
  std::vector<std::string> env = options.environment;
  const bool drop = options.unprivileged && running_as_root();
  const std::string program = drop ? reachable_copy(binary) : binary;
  std::vector<std::string> command = command_for(program);
  command.insert(command.end(), options.args.begin(), options.args.end());
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::setpgid(0, 0);
    int in = ::open("/dev/null", O_RDONLY);
    int out = ::open(out_path.c_str(), O_WRONLY | O_TRUNC);
    int err = ::open(err_path.c_str(), O_WRONLY | O_TRUNC);
    if (in < 0 || out < 0 || err < 0 || ::chdir(cwd.c_str()) != 0) ::_exit(121);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    if (options.child_setup) options.child_setup();
    if (drop && !become_user(options.user, options.groups)) ::_exit(120);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> argv;
    for (std::string& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(122);
  }
  BinaryRun run;
  int status = 0;
  struct timespec start;
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    struct timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    long elapsed_us =
        (now.tv_sec - start.tv_sec) * 1'000'000L + (now.tv_nsec - start.tv_nsec) / 1000;
    if (options.kill_after_microseconds >= 0 && elapsed_us >= options.kill_after_microseconds) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
    if (now.tv_sec - start.tv_sec >= options.timeout_seconds) {
      run.timed_out = true;
      ::kill(-pid, SIGKILL);
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
    struct timespec pause {
      0, options.kill_after_microseconds >= 0 ? 50'000 : 2'000'000
    };
    ::nanosleep(&pause, nullptr);
  }
  if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  run.output = slurp_and_remove(out_path);
  run.errors = slurp_and_remove(err_path);
  return run;
}

}  // namespace quorvine::test
