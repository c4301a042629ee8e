// The file side of cleaning one description: the load on channel 3, the
// ad-line count on channel 1, the list read on channel 15 for each removal
// pass, the writer of "zox_id.diz" on channel 4. The cleaning itself is the
// one pipeline of clean/cleaning.h.
#ifndef QUORVINE_RUN_CLEANING_STEPS_H_
#define QUORVINE_RUN_CLEANING_STEPS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/description.h"
#include "clean/cleaning.h"
#include "files/file_channels.h"
#include "host/file_system.h"
#include "run/work_files.h"

namespace quorvine::run {

// `list_dir` followed by "\quorvine.bad".
std::string ad_list_path(std::string_view list_dir);

// Reads the whole file `name` of the current directory in binary mode. A
// file of more than kMaxDescriptionLength bytes fails with "Illegal function call" before
// anything is read. `in_hand`, when given, is that file as the run has just
// written it: its bytes are read in place of the file's.
std::string load_description(files::FileChannels& channels, std::string_view name,
                             const files::FileInHand* in_hand = nullptr);

// The number of fields in the ad-line list (channel 1). `counted`, when
// given, receives the list as it was read, when it is no longer than
// kListKeptLimit, for the removal passes to read in place of the file.
float count_ad_lines(files::FileChannels& channels, std::string_view list_dir,
                     std::optional<files::FileInHand>* counted = nullptr);

// The ad-line list as the removal passes read it: opened on channel 15 at the
// start of each pass (a UTF-8 byte-order mark at its start passed), read line
// by line to its end, closed at the end of the pass. A line of UTF-8 beyond
// ASCII whose every character is a CP437 glyph is given twice in a row: as
// it stands, then in CP437. With `counted` (which must outlive the source)
// the channel reads the bytes the count read.
class ChannelListSource final : public clean::ListSource {
 public:
  ChannelListSource(files::FileChannels& channels, std::string_view list_dir,
                    const files::FileInHand* counted = nullptr)
      : channels_(channels), list_dir_(list_dir), counted_(counted) {}
  void start_pass(int pass) override;
  bool next_line(std::string_view& line) override;
  void end_pass(int pass) override;

 private:
  files::FileChannels& channels_;
  std::string list_dir_;
  const files::FileInHand* counted_;
  std::string line_;
  std::optional<std::string> cp437_form_;  // the next line to give
};

// "zox_id.diz" on channel 4 for output: open() (a link standing at the name
// is replaced, never written through), write() puts one line and CR LF,
// close() closes the channel. What was written, and the status the open saw,
// are kept for written() and opened().
class NewDescriptionWriter {
 public:
  explicit NewDescriptionWriter(files::FileChannels& channels) : channels_(channels) {}
  void open();
  void write(std::string_view line);
  // Puts `bytes` as they are, no CR LF added.
  void write_bytes(std::string_view bytes);
  void close();
  std::string& written() { return written_; }
  const host::FileStatus& opened() const { return opened_; }

 private:
  files::FileChannels& channels_;
  std::string written_;
  host::FileStatus opened_;
};

}  // namespace quorvine::run

#endif  // QUORVINE_RUN_CLEANING_STEPS_H_
