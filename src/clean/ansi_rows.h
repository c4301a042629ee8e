// A FILE_ID.ANS read as the screen it draws, row by row, for cutting whole
// rows out of it: which bytes draw each row, the row's visible text, and the
// colours in force where it starts and ends.
//
// The screen is `width` columns wide and wraps at once: the (width+1)-th
// printable of a row starts the next row, and a line end right after a full
// row ends that next, empty, row. CR LF, LF CR and a lone LF end a row (taken
// left to right). TAB advances to the next multiple of 8, cursor-forward by
// its count; both stop at the last column and count as that many spaces of
// visible text. Bytes below 32 other than CR, LF, BS, TAB and ESC are CP437
// glyphs, as are 127 and up. SGR sequences set the colours anywhere, and
// clear-to-end-of-row is allowed anywhere. Before anything is drawn or a row
// ends, ESC[2J, ESC[H, ESC[1;1H, ESC[?7h, ESC[?33h, ESC[?33l and ESC[nD are
// allowed and change nothing. Anything else that moves the cursor (a lone
// CR, a BS, cursor up, back or to a position, saved and restored cursor),
// and any other sequence, makes the file unreadable as rows.
#ifndef QUORVINE_CLEAN_ANSI_ROWS_H_
#define QUORVINE_CLEAN_ANSI_ROWS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvine::clean {

// The screen width when the file does not give one.
inline constexpr std::size_t kDefaultAnsiWidth = 80;
// The widest screen read: a wider one is refused, so a row's visible text
// stays bounded.
inline constexpr std::size_t kMaxAnsiWidth = 1024;

inline constexpr std::string_view kMovesTheCursor = "its ANSI layout moves the cursor";
inline constexpr std::string_view kTooWide = "its ANSI screen is wider than 1024 columns";

// A colour: the terminal's default, an index of the 256-colour palette (0 to
// 7 the basic colours, 8 to 15 their bright forms), or a 24-bit RGB value.
struct SgrColour {
  enum class Kind : std::uint8_t { kDefault, kIndex, kRgb };
  Kind kind = Kind::kDefault;
  std::uint32_t value = 0;
  bool operator==(const SgrColour&) const = default;
};

// The attributes SGR sequences set. Parameters outside this model are taken
// as no change.
struct SgrState {
  enum Flag : std::uint16_t {
    kBold = 1 << 1,
    kFaint = 1 << 2,
    kItalic = 1 << 3,
    kUnderline = 1 << 4,
    kBlink = 1 << 5,
    kRapidBlink = 1 << 6,
    kReverse = 1 << 7,
    kConceal = 1 << 8,
    kStrike = 1 << 9,
  };
  std::uint16_t flags = 0;
  SgrColour foreground;
  SgrColour background;
  bool operator==(const SgrState&) const = default;
};

// `state` after the SGR sequence with parameters `params` (the bytes between
// "ESC[" and "m").
SgrState apply_sgr(SgrState state, std::string_view params);

// One SGR sequence that sets `state` from any state: a reset, then each
// attribute ("\x1b[0;1;31;44m").
std::string sgr_sequence(const SgrState& state);

// One row of the screen.
struct AnsiRow {
  // The bytes that draw it: from its first byte to the first byte of the
  // next row (its line end included). Sequences between two rows belong to
  // the later row.
  std::size_t begin = 0;
  std::size_t end = 0;
  // What it shows, as CP437 bytes, a space for each cell that TAB or
  // cursor-forward passes.
  std::string text;
  SgrState at_start;
  SgrState at_end;
  // Every cell holds a space on the default background.
  bool blank = true;
  // It ends at a line end (not by filling the row).
  bool line_end = false;
};

struct AnsiRows {
  std::vector<AnsiRow> rows;  // in screen order; together they cover the data
  // Why the data cannot be read as rows; empty when it can.
  std::string_view refusal;
};

// The rows of `data` (no byte 26 or SAUCE) on a screen `width` columns wide
// (0: kDefaultAnsiWidth). Never fails: an unreadable file is named in the
// result's refusal, its rows then not meaningful.
AnsiRows read_ansi_rows(std::string_view data, std::size_t width);

// One cell of the screen: its CP437 glyph and the colours it is drawn in.
struct AnsiCell {
  char glyph = ' ';
  SgrState sgr;
  bool operator==(const AnsiCell&) const = default;
};

// What row `row` of a readable `data` (as read_ansi_rows gave it, with the
// same `width`) shows: `width` cells (0: kDefaultAnsiWidth) from the left,
// a cell the row never writes a space in the default colours; a cell that
// clear-to-end-of-row clears a space in the colours then in force. For
// drawing a description; the cutter needs only the rows.
std::vector<AnsiCell> ansi_row_cells(std::string_view data, const AnsiRow& row, std::size_t width);

}  // namespace quorvine::clean

#endif  // QUORVINE_CLEAN_ANSI_ROWS_H_
