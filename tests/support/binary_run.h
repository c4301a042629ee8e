// Runs the built quorvine binary the way a sysop's batch file would: in a
// given working directory, standard input from the null device, standard
// output and standard error redirected to files. One implementation per
// platform: binary_run_posix.cc (fork and exec), binary_run_win32.cc
// (CreateProcessW with redirected standard handles).
#ifndef QUORVINE_TESTS_SUPPORT_BINARY_RUN_H_
#define QUORVINE_TESTS_SUPPORT_BINARY_RUN_H_

#include <functional>
#include <string>
#include <vector>

namespace quorvine::test {

struct BinaryRun {
  int status = -1;  // exit status when the process exited
  int signal = 0;   // the signal that ended it, or 0 (always 0 on Windows)
  bool timed_out = false;
  std::string output;  // every byte written to standard output
  std::string errors;  // every byte written to standard error
};

struct RunOptions {
  // The arguments after the program's name.
  std::vector<std::string> args;
  // The child's whole environment on POSIX. On Windows the child also gets
  // the few variables a Windows process needs (SystemRoot, TEMP...) from the
  // test's own environment; these entries come on top.
  std::vector<std::string> environment = {"PATH=/usr/bin:/bin", "LANG=C"};
  int timeout_seconds = 30;
  // When set, the run is killed (SIGKILL; TerminateProcess on Windows) this
  // many microseconds after it started (if it is still running then).
  long kill_after_microseconds = -1;
  // Runs in the child before exec (resource limits). POSIX only: on Windows
  // a run with child_setup or unprivileged throws.
  std::function<void()> child_setup;
  // When the tests run as root, the program runs as the unprivileged user
  // and group 65534 (after child_setup), so permission checks apply to it.
  // It is then started from a copy of the binary in a directory that user
  // can reach, wherever the build tree lies.
  bool unprivileged = false;
  // With `unprivileged`: the user (and group) it runs as instead, and the
  // supplementary groups it keeps.
  unsigned user = 65534;
  std::vector<unsigned> groups;
};

// The path of the quorvine binary under test.
std::string quorvine_binary();

// The command line that starts `argv` when argv[0] is a program of this
// build: argv itself, or in a cross build the emulator's words first.
std::vector<std::string> emulated(std::vector<std::string> argv);

// A program that starts the quorvine binary under test with its arguments,
// for a shell or a tracer to start: the binary itself, or in a cross build a
// script in `dir` that starts it through the emulator.
std::string quorvine_launcher(const std::string& dir);

BinaryRun run_binary(const std::string& binary, const std::string& cwd,
                     const RunOptions& options = {});

}  // namespace quorvine::test

#endif  // QUORVINE_TESTS_SUPPORT_BINARY_RUN_H_
