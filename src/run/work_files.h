// The run's fixed names, channels and limits, each named once.
#ifndef QUORVINE_RUN_WORK_FILES_H_
#define QUORVINE_RUN_WORK_FILES_H_

#include <array>
#include <cstddef>
#include <string_view>

#include "base/description.h"

namespace quorvine::run {

// In the current (work) directory.
inline constexpr char kConfigName[] = "quorvine.cfg";
inline constexpr char kWorkListName[] = "quorvine.lst";
inline constexpr const char* kWorkCopyName = kDescriptionName;
inline constexpr char kOldCopyName[] = "file_id.old";
inline constexpr char kNewFileName[] = "zox_id.diz";
// Every name above the run writes over or deletes.
inline constexpr std::array<const char*, 4> kWorkFileNames{kWorkCopyName, kOldCopyName,
                                                           kNewFileName, kWorkListName};

// Joined to a configured directory: "\\file_id.diz" and "\\quorvine.bad".
inline constexpr auto kDescriptionSuffixBytes = [] {
  std::array<char, sizeof kDescriptionName + 1> bytes{'\\'};
  for (std::size_t i = 0; i < sizeof kDescriptionName; ++i) bytes[i + 1] = kDescriptionName[i];
  return bytes;
}();
inline constexpr std::string_view kDescriptionSuffix(kDescriptionSuffixBytes.data(),
                                                     kDescriptionSuffixBytes.size() - 1);
inline constexpr std::string_view kAdListSuffix = "\\quorvine.bad";

// The most of the ad-line list that --check and --preview read.
inline constexpr std::size_t kListReadLimit = std::size_t{64} << 20;
// The most of the ad-line list a run keeps from its count for the removal
// passes (some ten thousand lines); a longer list is read for each pass.
inline constexpr std::size_t kListKeptLimit = std::size_t{1} << 20;

// The channel of each file the run reads or writes itself.
inline constexpr int kConfigChannel = 1;
inline constexpr int kListCountChannel = 1;
inline constexpr int kWorkListChannel = 1;
inline constexpr int kDescriptionChannel = 3;
inline constexpr int kNewDescriptionChannel = 4;
// (The log's is the log's own: report::kLogChannel.)
inline constexpr int kPassChannel = 15;

// The longest command line a step may build.
inline constexpr std::size_t kMaxCommandLine = 124;

}  // namespace quorvine::run

#endif  // QUORVINE_RUN_WORK_FILES_H_
