// Starts a program the way a board's upload testing starts one: CreateProcess
// with the command line exactly as the board formed it (nothing is quoted or
// split here), the standard handles inherited, and waits for it to end. The
// line comes from the environment variable QUORVINE_BOARD_COMMAND_LINE, so no
// other program's quoting touches it on its way in.
//
// Exits with the program's status; 120 when there is no line, 121 when the
// program cannot be started.
#include <windows.h>

int main() {
  static wchar_t line[32768];
  const DWORD length = ::GetEnvironmentVariableW(L"QUORVINE_BOARD_COMMAND_LINE", line, 32768);
  if (length == 0 || length >= 32768) return 120;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(nullptr, line, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process)) {
    return 121;
  }
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 121;
  ::GetExitCodeProcess(process.hProcess, &status);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return static_cast<int>(status);
}
