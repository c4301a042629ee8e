#include "host/signals_win32.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "host/console.h"

namespace quorvine::host {
namespace {

std::string contents(HANDLE file) {
  std::string out(4096, '\0');
  OVERLAPPED at{};
  DWORD got = 0;
  ::ReadFile(file, out.data(), static_cast<DWORD>(out.size()), &got, &at);
  out.resize(got);
  return out;
}

// What Ctrl-Break or closing the window puts back: the latest undo, cut to
// its limit, written once however often the restore is asked for.
TEST(SignalsWin32, RestoreWritesTheLatestUndoOnce) {
  wchar_t dir[MAX_PATH + 1];
  wchar_t name[MAX_PATH + 1];
  ::GetTempPathW(MAX_PATH, dir);
  ::GetTempFileNameW(dir, L"qvs", 0, name);
  HANDLE file = ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  keep_terminal_undo("first");
  keep_console_restore(file, CP_UTF8, 0);
  keep_terminal_undo(std::string(kMaxTerminalUndo + 10, 'u'));
  restore_console_once();
  restore_console_once();
  EXPECT_EQ(contents(file), std::string(kMaxTerminalUndo, 'u'));
  keep_terminal_undo("");
  ::CloseHandle(file);
}

}  // namespace
}  // namespace quorvine::host
