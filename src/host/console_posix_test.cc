#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "host/console.h"

namespace quorvine::host {
namespace {

// Points fd 1 at another file for the life of the guard.
class StdoutRedirect {
 public:
  explicit StdoutRedirect(int fd) {
    std::fflush(stdout);
    saved_ = ::dup(1);
    ::dup2(fd, 1);
    ::close(fd);
  }
  ~StdoutRedirect() {
    ::dup2(saved_, 1);
    ::close(saved_);
  }

 private:
  int saved_;
};

std::string temp_path() {
  std::string path = ::testing::TempDir() + "qv-console-XXXXXX";
  int fd = ::mkstemp(path.data());
  ::close(fd);
  return path;
}

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(PosixConsole, RedirectedOutputIsBufferedUntilFlush) {
  std::string path = temp_path();
  std::string before_flush, after_flush, big;
  {
    StdoutRedirect redirect(::open(path.c_str(), O_WRONLY | O_TRUNC));
    PosixConsole console;
    EXPECT_FALSE(console.output_is_terminal());
    EXPECT_EQ(console.size().rows, 25);
    EXPECT_EQ(console.size().columns, 80);
    console.write("abc\r\n");
    console.write(std::string("\0\xFF", 2));
    before_flush = contents(path);
    console.flush();
    after_flush = contents(path);
    // A long burst does not pile up in memory until the next flush.
    console.write(std::string(1 << 20, 'z'));
    big = contents(path);
  }
  EXPECT_EQ(before_flush, "");
  EXPECT_EQ(after_flush, std::string("abc\r\n\0\xFF", 7));
  EXPECT_GT(big.size(), after_flush.size());
  // The rest went out when the console was destroyed.
  EXPECT_EQ(contents(path).size(), after_flush.size() + (1u << 20));
  ::unlink(path.c_str());
}

TEST(PosixConsole, OutputTheSystemRefusesIsDropped) {
  StdoutRedirect redirect(::open("/dev/null", O_RDONLY));
  PosixConsole console;
  // Each flush returns (rather than retrying for ever) and nothing throws.
  console.write("nowhere to go");
  EXPECT_NO_THROW(console.flush());
  console.write("still nowhere");
  EXPECT_NO_THROW(console.flush());
}

// Sets or clears one environment variable for the life of the guard.
class EnvSetting {
 public:
  EnvSetting(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~EnvSetting() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(PosixConsole, Utf8FollowsTheLocaleVariables) {
  struct Case {
    const char* lc_all;
    const char* lc_ctype;
    const char* lang;
    bool want;
  } cases[] = {
      {"C.UTF-8", nullptr, nullptr, true},
      {nullptr, "C.UTF-8", nullptr, true},
      {nullptr, nullptr, "C.UTF-8", true},
      {nullptr, nullptr, "C.utf8", true},
      {"C", nullptr, "C.UTF-8", false},  // LC_ALL wins
      {nullptr, "C", "C.UTF-8", false},  // so does LC_CTYPE over LANG
      {nullptr, nullptr, "POSIX", false},
      {nullptr, nullptr, nullptr, false},
      {nullptr, nullptr, "xx_NOWHERE.UTF-8", false},  // a locale the system lacks
  };
  for (const Case& c : cases) {
    EnvSetting all("LC_ALL", c.lc_all), ctype("LC_CTYPE", c.lc_ctype), lang("LANG", c.lang);
    PosixConsole console;
    EXPECT_EQ(console.utf8(), c.want)
        << (c.lc_all ? c.lc_all : "-") << " " << (c.lc_ctype ? c.lc_ctype : "-") << " "
        << (c.lang ? c.lang : "-");
  }
}

}  // namespace
}  // namespace quorvine::host
