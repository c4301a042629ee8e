// Cutting listed ad lines out of a FILE_ID.ANS by whole rows of the screen it
// draws, so that what is left renders as before, cell for cell with its
// colours, less the rows cut.
#ifndef QUORVINE_CLEAN_ANSI_DESCRIPTION_H_
#define QUORVINE_CLEAN_ANSI_DESCRIPTION_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "clean/cleaning.h"

namespace quorvine::clean {

inline constexpr std::string_view kNotAnsiSauce = "its SAUCE type is not ANSI";
inline constexpr std::string_view kAdSharesARow = "an ad shares a row with other text";
inline constexpr std::string_view kEndsLikeSauce = "its text would end like a SAUCE record";

struct AnsiCut {
  std::string bytes;  // the new file; the old one when nothing was cut
  // The rows cut, in screen order of the old file (from 0).
  std::vector<std::size_t> rows_cut;
  // Why the file is left as it is; empty when it was read (cut or not).
  std::string_view refusal;
  bool cut() const { return !rows_cut.empty(); }
};

// The row cut of a FILE_ID.ANS:
//  - a SAUCE record, its COMNT block and the byte 26 before them are kept;
//    the record's FileSize becomes the new data length and its line count,
//    if not 0, that count less the rows cut (at least 1). A record of another
//    type than character ANSI or ASCII leaves the file as it is
//    (kNotAnsiSauce);
//  - the data is read as rows (clean/ansi_rows.h) on a screen of the
//    record's width, or 80; a file that cannot be is left as it is, with
//    the reason;
//  - the two passes run on each row's visible text as on a keep-layout line;
//    a row that was not blank and whose visible text is left only spaces is
//    cut: its bytes go and, where they stood, the colours in force at its
//    end are set again when they differ from those at its start;
//  - a deletion that leaves other visible text in its row leaves the file as
//    it is (kAdSharesARow), and so does a cut after which the text's last
//    128 bytes would begin like a SAUCE record (kEndsLikeSauce).
// The observer sees each pass once, then writing_started() unless the file
// is refused before the passes run.
AnsiCut cut_ansi_rows(std::string_view file_bytes, ListSource& list, CleaningObserver& observer);
// The same with the list in memory and nobody watching.
AnsiCut cut_ansi_rows(std::string_view file_bytes, const std::vector<std::string>& list_lines);

}  // namespace quorvine::clean

#endif  // QUORVINE_CLEAN_ANSI_DESCRIPTION_H_
