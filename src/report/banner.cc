#include "report/banner.h"

#include <string_view>

namespace quorvine::report {
namespace {

constexpr char kFullBlock = '\xDB';
constexpr std::size_t kWidth = 60;

std::string boxed(std::string_view text) {
  std::string line(text);
  line.resize(kWidth - 1, ' ');
  line += kFullBlock;
  return line;
}

}  // namespace

const std::array<std::string, 5>& banner_lines() {
  static const std::array<std::string, 5> lines = {
      boxed(" Vantorel FILE_ID.DIZ Ad Cut for Marrowin"),
      boxed(" Version " QUORVINE_VERSION),
      boxed(" QUORVINE cuts listed ad lines out of FILE_ID.DIZ files"),
      boxed(" QUORVINE is free for every sysop to use and pass on"),
      std::string(kWidth, kFullBlock),
  };
  return lines;
}

}  // namespace quorvine::report
