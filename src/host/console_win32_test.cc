#include "host/console_win32.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace quorvine::host {
namespace {

// Points standard output at a fresh temporary file for the life of the guard.
class StdoutToFile {
 public:
  StdoutToFile() {
    wchar_t dir[MAX_PATH + 1];
    wchar_t name[MAX_PATH + 1];
    ::GetTempPathW(MAX_PATH, dir);
    ::GetTempFileNameW(dir, L"qvc", 0, name);
    file_ = ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          nullptr, CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    saved_ = ::GetStdHandle(STD_OUTPUT_HANDLE);
    ::SetStdHandle(STD_OUTPUT_HANDLE, file_);
  }
  ~StdoutToFile() {
    ::SetStdHandle(STD_OUTPUT_HANDLE, saved_);
    ::CloseHandle(file_);
  }
  std::string contents() const {
    std::string out;
    LARGE_INTEGER size{};
    ::GetFileSizeEx(file_, &size);
    out.resize(static_cast<std::size_t>(size.QuadPart));
    OVERLAPPED at{};
    DWORD got = 0;
    if (!out.empty()) ::ReadFile(file_, out.data(), static_cast<DWORD>(out.size()), &got, &at);
    out.resize(got);
    return out;
  }

 private:
  HANDLE file_ = INVALID_HANDLE_VALUE;
  HANDLE saved_ = INVALID_HANDLE_VALUE;
};

// Not a console: the bytes go out raw (no CR added before LF, byte 26 and NUL
// kept), and only when flushed.
TEST(WindowsConsole, RedirectedOutputIsRawAndBufferedUntilFlush) {
  StdoutToFile redirect;
  std::string before_flush, after_flush;
  {
    WindowsConsole console;
    EXPECT_FALSE(console.output_is_terminal());
    EXPECT_FALSE(console.utf8());
    EXPECT_EQ(console.size().rows, 25);
    EXPECT_EQ(console.size().columns, 80);
    console.write("abc\r\nlf\n");
    console.write(std::string("\0\x1A\xFF", 3));
    before_flush = redirect.contents();
    console.flush();
    after_flush = redirect.contents();
    console.write("rest");
  }
  EXPECT_EQ(before_flush, "");
  EXPECT_EQ(after_flush, std::string("abc\r\nlf\n\0\x1A\xFF", 11));
  EXPECT_EQ(redirect.contents(), after_flush + "rest");
}

TEST(WindowsConsole, OutputTheSystemRefusesIsDropped) {
  HANDLE read_only = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, 0, nullptr);
  HANDLE saved = ::GetStdHandle(STD_OUTPUT_HANDLE);
  ::SetStdHandle(STD_OUTPUT_HANDLE, read_only);
  {
    WindowsConsole console;
    console.write("nowhere to go");
    EXPECT_NO_THROW(console.flush());
    console.write("still nowhere");
    EXPECT_NO_THROW(console.flush());
  }
  ::SetStdHandle(STD_OUTPUT_HANDLE, saved);
  ::CloseHandle(read_only);
}

}  // namespace
}  // namespace quorvine::host
