// Cutting listed ad lines out of a description line by line, keeping every
// other byte where it stands: box art, logos and one-line descriptions come
// out as they went in, less the lines that held nothing but an ad.
#ifndef QUORVINE_CLEAN_KEPT_LAYOUT_H_
#define QUORVINE_CLEAN_KEPT_LAYOUT_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "clean/cleaning.h"

namespace quorvine::clean {

// One line of a text as the readers split it: `size` bytes of text from
// `begin`, then `end_size` (0 to 2) bytes of line end.
struct TextLine {
  std::size_t begin = 0;
  std::size_t size = 0;
  std::size_t end_size = 0;
};

// The lines of `text`, split at the line ends of the readers, taken left to
// right: CR LF, LF CR, a lone CR, a lone LF. Bytes after the last line end
// are the last line; an empty text has no lines. Every CR and LF byte of the
// text lies in a line end.
std::vector<TextLine> split_reader_lines(std::string_view text);

// The result of the keep-layout cut.
struct KeptLayout {
  std::string bytes;  // the new description
  bool cut = false;   // the passes deleted something
};

// The keep-layout cut of a description's bytes:
//  - the text ends at its first byte 26; that byte and all after it (a SAUCE
//    record, say) are kept as they are and never searched;
//  - the two removal passes run on each line's bytes, line end left out,
//    exactly as on a whole description (list order, restart after each
//    deletion, both passes, the 80-byte cut, the empty-line stand-in); NUL
//    bytes stay and are seen by the passes; nothing is collapsed, wrapped or
//    converted;
//  - a line is cut when something was deleted in it and only spaces are
//    left; a line where something was deleted and other text is left keeps
//    what is left, with its own line end;
//  - each run of consecutive lines that are cut or blank (empty or only
//    spaces) and holds at least one cut line is removed, line ends and all;
//    between two kept lines it leaves its first blank (not cut) line, if it
//    held one. Blank lines that touch no cut line stay.
// The observer sees each pass once, as in clean_description, and then
// writing_started(). Failures come only from `list` and the observer.
KeptLayout cut_keeping_layout(std::string_view file_bytes, ListSource& list,
                              CleaningObserver& observer);
// The same with the list in memory and nobody watching.
KeptLayout cut_keeping_layout(std::string_view file_bytes,
                              const std::vector<std::string>& list_lines);

// A ZIP archive's comment, cut as a description that keeps its layout (a
// comment is laid out as art: unzip shows it as it stands). A comment the
// cut leaves with nothing but blank lines (and a byte 26) becomes empty.
KeptLayout cut_archive_comment(std::string_view comment, ListSource& list,
                               CleaningObserver& observer);
// The same with the list in memory and nobody watching.
KeptLayout cut_archive_comment(std::string_view comment,
                               const std::vector<std::string>& list_lines);

// Whether `text` is empty or holds nothing but spaces (byte 32).
bool only_spaces(std::string_view text);

}  // namespace quorvine::clean

#endif  // QUORVINE_CLEAN_KEPT_LAYOUT_H_
