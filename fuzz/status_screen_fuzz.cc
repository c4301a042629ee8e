// The screen model driven by arbitrary operations, on a terminal of a size
// the input chooses and redirected. Invariants: the cursor stays inside the
// text area (a column one past the width is allowed), every row holds
// exactly `columns` bytes, and no byte below 32 from the shown text ever
// reaches the terminal outside the writer's own control sequences.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "report/status_screen.h"
#include "support/recording_console.h"

namespace {

// True when every control byte in `stream` is ESC starting "ESC [ digits ;
// letter", or CR, LF or BEL.
bool only_own_controls(std::string_view stream) {
  for (std::size_t i = 0; i < stream.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(stream[i]);
    if (c == '\r' || c == '\n' || c == '\a') continue;
    if (c == 0x1b) {
      if (i + 1 >= stream.size() || stream[i + 1] != '[') return false;
      std::size_t j = i + 2;
      while (j < stream.size() && ((stream[j] >= '0' && stream[j] <= '9') || stream[j] == ';')) ++j;
      if (j >= stream.size() ||
          !((stream[j] >= 'A' && stream[j] <= 'Z') || (stream[j] >= 'a' && stream[j] <= 'z'))) {
        return false;
      }
      i = j;
      continue;
    }
    if (c < 32 || c == 127) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  quorvine::test::ConsoleSetup setup = (data[0] & 1)
                                           ? quorvine::test::RecordingConsole::terminal(
                                                 2 + data[1] % 40, 1 + data[2] % 120, data[0] & 2)
                                           : quorvine::test::RecordingConsole::redirected();
  quorvine::test::RecordingConsole console(setup);
  {
    quorvine::report::StatusScreen screen(console);
    std::size_t i = 3;
    while (i < size) {
      std::uint8_t op = data[i++];
      std::size_t length = std::min<std::size_t>(op >> 3, size - i);
      std::string_view text(reinterpret_cast<const char*>(data) + i, length);
      switch (op & 7) {
        case 0:
          screen.show_text(text, op & 0x80);
          i += length;
          break;
        case 1:
          screen.write_unfitted(text);
          i += length;
          break;
        case 2:
          screen.move_cursor(op >> 3, i < size ? data[i++] % 100 : 1);
          break;
        case 3:
          screen.line_end();
          break;
        case 4:
          screen.clear_screen();
          break;
        case 5:
          screen.show_number(static_cast<float>(op) - 100.0f, op & 0x40);
          break;
        case 6:
          screen.ring_bell();
          break;
        case 7:
          screen.flush();
          break;
      }
      if (screen.cursor_row() < 1 || screen.cursor_row() > screen.text_rows()) std::abort();
      if (screen.cursor_column() < 1 || screen.cursor_column() > screen.columns() + 1) std::abort();
    }
    if (screen.terminal()) {
      for (int r = 1; r <= screen.text_rows(); ++r) {
        if (screen.row(r).size() != static_cast<std::size_t>(screen.columns())) std::abort();
      }
    }
    screen.finish();
  }
  if (setup.output_is_terminal && !only_own_controls(console.written())) std::abort();
  if (!setup.output_is_terminal && console.written().find('\x1b') != std::string::npos &&
      std::string_view(reinterpret_cast<const char*>(data), size).find('\x1b') ==
          std::string_view::npos) {
    std::abort();  // redirected output carries no control sequence of its own
  }
  return 0;
}
