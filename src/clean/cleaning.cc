#include "clean/cleaning.h"

#include <type_traits>

#include "clean/ad_list.h"
#include "clean/description_text.h"
#include "clean/description_writer.h"
#include "clean/occurrence_remover.h"
#include "clean/prepared_list.h"
#include "clean/space_runs.h"
#include "clean/window_set.h"

namespace quorvine::clean {
namespace {

// Whether `ad_line` is searched for at all. Within lines, one that holds a
// CR or an LF cannot occur: every such byte of the text is a line end.
bool searched(std::string_view ad_line, PassScope scope) {
  return scope == PassScope::kWholeText || ad_line.find_first_of("\r\n") == std::string_view::npos;
}

// Hears of the windows that the deletions of one line create and marks the
// lines whose anchor they are, so that a line formed across a seam is still
// searched (later in this pass; the next pass looks at the text afresh).
class SeamMarks final : public WindowSink {
 public:
  SeamMarks(const PreparedList& list, LineMarks& marks) : list_(list), marks_(marks) {}
  void add(const char* window) override { list_.mark_window(window, marks_); }

 private:
  const PreparedList& list_;
  LineMarks& marks_;
};

// The two passes with a prepared list: per pass, the lines that can occur in
// the text are searched in list order, the others reported as passed over.
// A pass that cuts nothing leaves the text as it was, so after a first pass
// without a cut the second cannot cut either.
std::string remove_prepared(std::string text, const PreparedList& list, ListSource& source,
                            CleaningObserver& observer, PassScope scope) {
  const std::vector<std::string_view>& ad_lines = list.ad_lines();
  const std::span<const std::string_view> all(ad_lines);
  LineMarks marks(list.size());
  OccurrenceRemover remover;
  bool text_changed = true;
  for (int pass = 1; pass <= 2; ++pass) {
    observer.pass_started(pass);
    source.start_pass(pass);
    if (!text_changed) {
      if (!all.empty()) observer.lines_passed_over(all);
      source.end_pass(pass);
      continue;
    }
    text_changed = false;
    marks.clear();
    list.mark_candidates(text, marks);
    SeamMarks seams(list, marks);
    std::size_t reported = 0;
    for (std::size_t line = marks.next(0); line != LineMarks::npos; line = marks.next(line + 1)) {
      if (line > reported) observer.lines_passed_over(all.subspan(reported, line - reported));
      observer.line_started();
      const std::size_t cuts =
          searched(ad_lines[line], scope) ? remover.remove_all(text, ad_lines[line], &seams) : 0;
      text_changed = text_changed || cuts > 0;
      observer.line_done(ad_lines[line], cuts);
      reported = line + 1;
    }
    if (reported < all.size()) observer.lines_passed_over(all.subspan(reported));
    source.end_pass(pass);
  }
  return text;
}

// The two passes with the list read line by line, each line searched.
template <typename Source>
std::string remove_streamed(std::string text, Source& list, CleaningObserver& observer,
                            PassScope scope) {
  std::string_view list_line;
  for (int pass = 1; pass <= 2; ++pass) {
    observer.pass_started(pass);
    list.start_pass(pass);
    AdLinePass removal(std::move(text));
    while (list.next_line(list_line)) {
      observer.line_started();
      const std::string_view ad_line = ad_line_view(list_line);
      const std::size_t cuts = searched(ad_line, scope) ? removal.remove(ad_line) : 0;
      observer.line_done(ad_line, cuts);
    }
    list.end_pass(pass);
    text = removal.take_text();
  }
  return text;
}

}  // namespace

void CleaningObserver::lines_passed_over(std::span<const std::string_view> ad_lines) {
  for (const std::string_view ad_line : ad_lines) {
    line_started();
    line_done(ad_line, 0);
  }
}

bool PreparedListSource::next_line(std::string_view& line) {
  if (next_ >= list_.size()) return false;
  line = list_.ad_lines()[next_++];
  return true;
}

bool VectorListSource::next_line(std::string_view& line) {
  if (next_ >= lines_.size()) return false;
  line = lines_[next_++];
  return true;
}

std::string remove_ad_lines(std::string text, ListSource& list, CleaningObserver& observer,
                            PassScope scope) {
  if (const PreparedList* prepared = list.prepared()) {
    return remove_prepared(std::move(text), *prepared, list, observer, scope);
  }
  return remove_streamed(std::move(text), list, observer, scope);
}

std::string remove_ad_lines(std::string text, const std::vector<std::string>& list_lines,
                            PassScope scope) {
  VectorListSource list(list_lines);
  CleaningObserver nobody;
  return remove_streamed(std::move(text), list, nobody, scope);
}

namespace {

// The composition of the stages. A list in memory is known to be streamed,
// so its lines are taken without a virtual call each.
template <typename Source>
void clean_with(std::string_view file_bytes, Source& list, CleaningObserver& observer,
                const LineVisitor& emit) {
  std::string text = remove_line_breaks(file_bytes);
  if constexpr (std::is_same_v<Source, VectorListSource>) {
    text = remove_streamed(std::move(text), list, observer, PassScope::kWholeText);
  } else {
    text = remove_ad_lines(std::move(text), list, observer, PassScope::kWholeText);
  }
  text = collapse_space_runs(text);
  observer.writing_started();
  for_each_wrapped_line(text, emit);
}

}  // namespace

void clean_description(std::string_view file_bytes, ListSource& list, CleaningObserver& observer,
                       const LineVisitor& emit) {
  clean_with(file_bytes, list, observer, emit);
}

std::vector<std::string> clean_description(std::string_view file_bytes,
                                           const std::vector<std::string>& list_lines) {
  VectorListSource list(list_lines);
  CleaningObserver nobody;
  std::vector<std::string> lines;
  clean_with(file_bytes, list, nobody, [&](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

}  // namespace quorvine::clean
