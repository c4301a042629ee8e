// quorvine --preview: what a run would make of descriptions, without writing
// anything at all.
#ifndef QUORVINE_RUN_PREVIEW_PREVIEW_H_
#define QUORVINE_RUN_PREVIEW_PREVIEW_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "clean/description_kinds.h"
#include "clean/prepared_list.h"
#include "host/console.h"
#include "run/preview/preview_report.h"

namespace quorvine::run {

// A description file's bytes against the list (prepared from the lines that
// read_list_lines gives), cut by `rule`: the new text a run would write,
// byte for byte, and the cuts. A FILE_ID.ANS the row rule leaves as it is
// is skipped, with the reason. `path` is only carried along.
PreviewOutcome preview_description(const std::string& path, std::string file_bytes,
                                   const clean::PreparedList& list,
                                   clean::CutRule rule = clean::CutRule::kRewrap);

struct PreviewRequest {
  // The list to use instead of the configured one (a host path).
  std::optional<std::string> list;
  // Description files or archives (told by their content), or directories
  // (every regular file below one recognised: archives, and descriptions
  // named FILE_ID.DIZ, FILE_ID.ANS or DESC.SDI in any case), as host paths;
  // none: the FILE_ID.DIZ of search_dir.
  std::vector<std::string> paths;
  // Many descriptions: the summary lists each list line that cut nothing.
  bool unused = false;
  // --keep-layout: a FILE_ID.DIZ keeps its layout, its listed lines cut.
  bool keep_layout = false;
  // --keep-comments: an archive's comment is shown as it stands, not cut.
  bool keep_comments = false;
  // Where the page of the preview goes as well (a host path), if anywhere.
  std::optional<std::string> html;
  // The threads that read and clean (0: the machine's choice); the outcome
  // is the same with any number.
  unsigned threads = 0;
};

// Reads the list once, then every description the request names; writes the
// full view for a single description (no PATH, or one that is not a
// directory), else one line per description and the summary. Problems with
// the configuration or the list are one line on standard error. Returns 0,
// or 1 when a PATH (or a file or directory below one) cannot be read, or the
// list or configuration cannot, or the page cannot be written. With `html`
// the page (preview_page) is written there, made afresh, after the text.
int run_preview(const PreviewRequest& request, host::Console& console);

}  // namespace quorvine::run

#endif  // QUORVINE_RUN_PREVIEW_PREVIEW_H_
