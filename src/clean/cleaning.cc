#include "clean/cleaning.h"

#include "clean/ad_list.h"
#include "clean/description_text.h"
#include "clean/description_writer.h"
#include "clean/space_runs.h"

namespace quorvine::clean {

bool VectorListSource::next_line(std::string_view& line) {
  if (next_ >= lines_.size()) return false;
  line = lines_[next_++];
  return true;
}

namespace {

// The observer of a caller that watches nothing.
class Unwatched final : public CleaningObserver {
 public:
  bool watches_lines() const override { return false; }
};

}  // namespace

std::string remove_ad_lines(std::string text, ListSource& list, CleaningObserver& observer) {
  const bool watched = observer.watches_lines();
  const std::vector<std::string>* held = list.held_lines();
  std::string_view list_line;
  for (int pass = 1; pass <= 2; ++pass) {
    observer.pass_started(pass);
    list.start_pass(pass);
    AdLinePass removal(std::move(text));
    if (held != nullptr && !watched) {
      for (const std::string& line : *held) removal.remove(ad_line_view(line));
    } else {
      while (list.next_line(list_line)) {
        if (watched) observer.line_started();
        const std::string_view ad_line = ad_line_view(list_line);
        const std::size_t cuts = removal.remove(ad_line);
        if (watched) observer.line_done(ad_line, cuts);
      }
    }
    list.end_pass(pass);
    text = removal.take_text();
  }
  return text;
}

std::string remove_ad_lines(std::string text, const std::vector<std::string>& list_lines) {
  VectorListSource list(list_lines);
  Unwatched nobody;
  return remove_ad_lines(std::move(text), list, nobody);
}

void clean_description(std::string_view file_bytes, ListSource& list, CleaningObserver& observer,
                       const LineVisitor& emit) {
  std::string text = remove_ad_lines(remove_line_breaks(file_bytes), list, observer);
  text = collapse_space_runs(text);
  observer.writing_started();
  for_each_wrapped_line(text, emit);
}

std::vector<std::string> clean_description(std::string_view file_bytes,
                                           const std::vector<std::string>& list_lines) {
  VectorListSource list(list_lines);
  Unwatched nobody;
  std::vector<std::string> lines;
  clean_description(file_bytes, list, nobody, [&](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

}  // namespace quorvine::clean
