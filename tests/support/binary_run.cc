#include "support/binary_run.h"

#include <cstdlib>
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

}  // namespace quorvine::test
