// The whole cleaning of one description, from the bytes of its file to the
// lines of the new description. This is the one composition of the stages:
// the run, the preview, the fuzz targets and the differential tests all call
// clean_description, and differ only in where the list lines come from and
// who watches.
#ifndef QUORVINE_CLEAN_CLEANING_H_
#define QUORVINE_CLEAN_CLEANING_H_

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvine::clean {

// Where the removal passes take the list lines from. The run reads them from
// the list file afresh for each pass; tests and the preview hold them in
// memory.
class ListSource {
 public:
  virtual ~ListSource() = default;
  // Called at the start of each pass (1, then 2): the next line given is the
  // list's first.
  virtual void start_pass(int pass) = 0;
  // Points `line` at the next list line of the pass as the line reader gives
  // it (not yet cut to its first 80 bytes), valid until the next call; false
  // at the end of the list.
  virtual bool next_line(std::string_view& line) = 0;
  // Called at the end of each pass.
  virtual void end_pass(int /*pass*/) {}
  // The whole list, when the source holds it in memory: the passes then walk
  // it directly instead of asking for each line.
  virtual const std::vector<std::string>* held_lines() const { return nullptr; }
};

// A list held in memory.
class VectorListSource final : public ListSource {
 public:
  explicit VectorListSource(const std::vector<std::string>& lines) : lines_(lines) {}
  void start_pass(int) override { next_ = 0; }
  bool next_line(std::string_view& line) override;
  const std::vector<std::string>* held_lines() const override { return &lines_; }

 private:
  const std::vector<std::string>& lines_;
  std::size_t next_ = 0;
};

// What the cleaning tells whoever watches it (the run's screen marks, the
// preview's counts). Every call has an empty default.
class CleaningObserver {
 public:
  virtual ~CleaningObserver() = default;
  // Before the list is asked for the pass's first line.
  virtual void pass_started(int /*pass*/) {}
  // A list line was read; its removal follows.
  virtual void line_started() {}
  // `ad_line` (the list line as it counts: its first 80 bytes, or the
  // stand-in of an empty line) was deleted `cuts` times in this pass,
  // cascades included.
  virtual void line_done(std::string_view /*ad_line*/, std::size_t /*cuts*/) {}
  // The text is cleaned; the lines of the new description follow, also when
  // there are none.
  virtual void writing_started() {}
  // False when line_started and line_done may be left out (nobody watches
  // single lines).
  virtual bool watches_lines() const { return true; }
};

// The lines of the new description, each without its CR LF, in order. The
// view is valid only during the call.
using LineVisitor = std::function<void(std::string_view line)>;

// remove_line_breaks; the two removal passes, each with every list line in
// order; collapse_space_runs; then the wrap, each line handed to `emit`.
// Failures come only from `list` and the callbacks; the stages never fail.
void clean_description(std::string_view file_bytes, ListSource& list, CleaningObserver& observer,
                       const LineVisitor& emit);

// The same with the list in memory, nobody watching, the lines collected.
std::vector<std::string> clean_description(std::string_view file_bytes,
                                           const std::vector<std::string>& list_lines);

// The two removal passes alone, as clean_description runs them.
std::string remove_ad_lines(std::string text, ListSource& list, CleaningObserver& observer);
// The same with the list in memory.
std::string remove_ad_lines(std::string text, const std::vector<std::string>& list_lines);

}  // namespace quorvine::clean

#endif  // QUORVINE_CLEAN_CLEANING_H_
