#include "host/signals_win32.h"

#include <windows.h>

#include <atomic>
#include <cstring>

#include "host/console.h"
#include "host/signals.h"

namespace quorvine::host {
namespace {

struct KeptConsole {
  std::atomic<HANDLE> output{nullptr};
  std::atomic<UINT> code_page{0};
  std::atomic<DWORD> mode{0};
  // The undo is written into the buffer that is not being read, then made
  // current, so the handler never reads a half-written one.
  char undo[2][kMaxTerminalUndo] = {};
  std::atomic<std::size_t> undo_size[2] = {0, 0};
  std::atomic<int> current{0};
};
KeptConsole kept;

BOOL WINAPI on_console_control(DWORD event) {
  if (event == CTRL_C_EVENT) return TRUE;  // not a break of the run
  // Ctrl-Break, closing the window, logging off, shutting down: the console
  // is put back, then the system's default handler ends the process.
  restore_console_once();
  return FALSE;
}

}  // namespace

void keep_terminal_undo(std::string_view bytes) {
  const int next = 1 - kept.current.load();
  const std::size_t size = bytes.size() < kMaxTerminalUndo ? bytes.size() : kMaxTerminalUndo;
  std::memcpy(kept.undo[next], bytes.data(), size);
  kept.undo_size[next] = size;
  kept.current = next;
}

void keep_console_restore(void* output, unsigned code_page, unsigned long mode) {
  kept.code_page = code_page;
  kept.mode = mode;
  kept.output = static_cast<HANDLE>(output);
}

void restore_console_once() {
  HANDLE output = kept.output.exchange(nullptr);
  if (output == nullptr) return;
  const int at = kept.current.load();
  DWORD written = 0;
  if (kept.undo_size[at] > 0) {
    ::WriteFile(output, kept.undo[at], static_cast<DWORD>(kept.undo_size[at]), &written, nullptr);
  }
  ::SetConsoleMode(output, kept.mode);
  ::SetConsoleOutputCP(kept.code_page);
}

// Ctrl-C is ignored by the process as a whole (also while the key wait reads
// the console, where it is a key like any other).
void ignore_break_key() { ::SetConsoleCtrlHandler(nullptr, TRUE); }

void restore_terminal_on_termination() { ::SetConsoleCtrlHandler(on_console_control, TRUE); }

}  // namespace quorvine::host
