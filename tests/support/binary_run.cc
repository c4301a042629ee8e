#include "support/binary_run.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace quorvine::test {

std::string quorvine_binary() {
  const char* override_path = std::getenv("QUORVINE_BINARY");
  if (override_path && *override_path) return override_path;
#ifdef QUORVINE_BINARY
  return QUORVINE_BINARY;
#else
  return "build/quorvine";
#endif
}

std::vector<std::string> emulated(std::vector<std::string> argv) {
#ifdef QUORVINE_EMULATOR
  std::vector<std::string> words;
  std::istringstream emulator(QUORVINE_EMULATOR);
  for (std::string word; emulator >> word;) words.push_back(word);
  argv.insert(argv.begin(), words.begin(), words.end());
#endif
  return argv;
}

std::string quorvine_launcher(const std::string& dir) {
  const std::vector<std::string> command = emulated({quorvine_binary()});
  if (command.size() == 1) return command.front();
  const std::string path = dir + "/run-quorvine";
  {
    std::ofstream out(path, std::ios::binary);
    out << "#!/bin/sh\nexec";
    for (const std::string& word : command) out << " '" << word << "'";
    out << " \"$@\"\n";
  }
  namespace fs = std::filesystem;
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  return path;
}

}  // namespace quorvine::test
