// The run's fixed names, channels and limits, each named once.
#ifndef QUORVINE_RUN_WORK_FILES_H_
#define QUORVINE_RUN_WORK_FILES_H_

#include <cstddef>
#include <string_view>

namespace quorvine::run {

// In the current (work) directory.
inline constexpr char kConfigName[] = "quorvine.cfg";
inline constexpr char kWorkListName[] = "quorvine.lst";
inline constexpr char kWorkCopyName[] = "file_id.diz";
inline constexpr char kOldCopyName[] = "file_id.old";
inline constexpr char kNewFileName[] = "zox_id.diz";

// Joined to a configured directory.
inline constexpr std::string_view kDescriptionSuffix = "\\file_id.diz";
inline constexpr std::string_view kAdListSuffix = "\\quorvine.bad";

// The channel of each file the run reads or writes itself.
inline constexpr int kConfigChannel = 1;
inline constexpr int kListCountChannel = 1;
inline constexpr int kWorkListChannel = 1;
inline constexpr int kDescriptionChannel = 3;
inline constexpr int kNewDescriptionChannel = 4;
inline constexpr int kLogChannel = 9;
inline constexpr int kPassChannel = 15;

// The longest command line a step may build.
inline constexpr std::size_t kMaxCommandLine = 124;

}  // namespace quorvine::run

#endif  // QUORVINE_RUN_WORK_FILES_H_
