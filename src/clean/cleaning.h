// The whole cleaning of one description, from the bytes of its file to the
// lines of the new description. This is the one composition of the stages:
// the run, the preview, the fuzz targets and the differential tests all call
// clean_description, and differ only in where the list lines come from and
// who watches.
#ifndef QUORVINE_CLEAN_CLEANING_H_
#define QUORVINE_CLEAN_CLEANING_H_

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvine::clean {

class PreparedList;

// Where the removal passes take the list lines from. The run reads them from
// the list file afresh for each pass; tests hold them in memory; the preview
// (a bulk job) offers a list prepared once for all its descriptions.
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
  // The whole list, indexed, when the source has it (then next_line is not
  // asked): only the lines that can occur in the text are searched. The
  // result and what the observer sees are the same either way.
  virtual const PreparedList* prepared() const { return nullptr; }
};

// A list held in memory.
class VectorListSource final : public ListSource {
 public:
  explicit VectorListSource(const std::vector<std::string>& lines) : lines_(lines) {}
  void start_pass(int) override { next_ = 0; }
  bool next_line(std::string_view& line) override;

 private:
  const std::vector<std::string>& lines_;
  std::size_t next_ = 0;
};

// A prepared list, offered as such. The list must outlive the source. Its
// lines, should next_line be asked, are the ad lines they stand for, which
// stand for themselves.
class PreparedListSource final : public ListSource {
 public:
  explicit PreparedListSource(const PreparedList& list) : list_(list) {}
  void start_pass(int) override { next_ = 0; }
  bool next_line(std::string_view& line) override;
  const PreparedList* prepared() const override { return &list_; }

 private:
  const PreparedList& list_;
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
  // The next list lines, which cannot occur in the text, taken together:
  // each stands for line_started() and line_done(ad_line, 0), which is what
  // the default calls. Given only with a prepared list.
  virtual void lines_passed_over(std::span<const std::string_view> ad_lines);
  // The text is cleaned; the lines of the new description follow, also when
  // there are none.
  virtual void writing_started() {}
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

// What an ad line may match in. kWholeText: anywhere in the text, as
// clean_description runs the passes. kWithinLines: inside one line of a text
// whose every CR and LF byte belongs to a line end (the keep-layout cutter's
// text): an ad line holding a CR or an LF is passed over (reported with no
// cuts, never searched), so no match spans a line end and, as no deletion
// removes a CR or an LF, the result is each line's own result of the passes.
enum class PassScope { kWholeText, kWithinLines };

// The two removal passes alone, as clean_description runs them.
std::string remove_ad_lines(std::string text, ListSource& list, CleaningObserver& observer,
                            PassScope scope = PassScope::kWholeText);
// The same with the list in memory.
std::string remove_ad_lines(std::string text, const std::vector<std::string>& list_lines,
                            PassScope scope = PassScope::kWholeText);

}  // namespace quorvine::clean

#endif  // QUORVINE_CLEAN_CLEANING_H_
