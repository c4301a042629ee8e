// The file side of cleaning one description: the load on channel 3, the ad-line
// count and the two removal passes reading the list, the writer of
// "zox_id.diz" on channel 4. The transformations themselves are the pure
// functions of clean/.
#ifndef QUORVINE_RUN_CLEANING_STEPS_H_
#define QUORVINE_RUN_CLEANING_STEPS_H_

#include <string>
#include <string_view>

#include "files/file_channels.h"

namespace quorvine::run {

inline constexpr std::uint32_t kMaxDescriptionLength = 32767;
inline constexpr const char kNewDescriptionName[] = "zox_id.diz";

// `list_dir` followed by "\quorvine.bad".
std::string ad_list_path(std::string_view list_dir);

// Reads the whole file `entry` of the current directory in binary mode. A
// file of more than 32767 bytes fails with "Illegal function call" before
// anything is read.
std::string load_description(files::FileChannels& channels, std::string_view entry);

// The number of fields in the ad-line list (channel 1).
float count_ad_lines(files::FileChannels& channels, std::string_view list_dir);

// What the removal passes tell the screen.
class PassObserver {
 public:
  virtual ~PassObserver() = default;
  virtual void pass_started(int pass) = 0;
  virtual void line_started() = 0;
  virtual void line_done() = 0;
};

// The two removal passes, each reading the list from its first line on
// channel 15. Returns the text without the listed lines.
std::string remove_ad_lines(files::FileChannels& channels, std::string_view list_dir,
                            std::string text, PassObserver& observer);

// Re-wraps `text` and writes its lines to "zox_id.diz" on channel 4,
// replacing what the file held.
void write_new_description(files::FileChannels& channels, std::string_view text);

}  // namespace quorvine::run

#endif  // QUORVINE_RUN_CLEANING_STEPS_H_
