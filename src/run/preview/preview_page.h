// The preview's page (--html): what report::write_page shows, made from the
// preview's outcomes. Pure.
#ifndef QUORVINE_RUN_PREVIEW_PREVIEW_PAGE_H_
#define QUORVINE_RUN_PREVIEW_PREVIEW_PAGE_H_

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "report/html_page.h"
#include "run/preview/preview_report.h"

namespace quorvine::run {

// True for a FILE_ID.ANS (its name, or its entry's, in any case): shown in
// its colours.
bool shown_as_ansi(const PreviewOutcome& outcome);

// True for an outcome the page shows in a section of its own, old text and
// new: a description with a cut, and every FILE_ID.ANS previewed (art whose
// survival a sysop wants to see). Its texts must be kept for the page.
bool has_section(const PreviewOutcome& outcome);

// The page: the counts of the summary and what each list line did; a
// section for each outcome that has one, in order, its cuts marked; the
// archives left as they are, the descriptions skipped or unreadable, with
// their reasons; the other descriptions one line each. `ad_lines` are the
// list's (PreparedList::ad_lines). The texts move into the page.
report::Page preview_page(std::vector<PreviewOutcome> outcomes,
                          std::span<const std::string_view> ad_lines, std::string title);

}  // namespace quorvine::run

#endif  // QUORVINE_RUN_PREVIEW_PREVIEW_PAGE_H_
