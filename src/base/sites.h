// The fixed identification of every operation that can end a run, shown as
// the address field of the failure report. Values are assigned by hand and
// never reused, so a report reads the same from build to build.
//
// A file channel opened at a site reports failures of later operations on
// it at the same site moved by a small delta (see file_channels.h).
#ifndef QUORVINE_BASE_SITES_H_
#define QUORVINE_BASE_SITES_H_

#include "base/run_error.h"

namespace quorvine::sites {

// Run control.
inline constexpr Site kStringSpace{0x2F4A, 0x0010};  // memory exhausted anywhere
inline constexpr Site kConfigOpen{0x2F4A, 0x0084};
inline constexpr Site kCountOpen{0x2F4A, 0x0120};
inline constexpr Site kWorkListOpen{0x2F4A, 0x01A0};
inline constexpr Site kWorkDirectoryLock{0x2F4A, 0x01C0};
inline constexpr Site kInternalError{0x2F4A, 0x0020};  // anything that is not a run error
inline constexpr Site kChannelUse{0x2F4A, 0x0030};     // a channel that is not open

// Command steps, one each.
inline constexpr Site kListDescriptions{0x2F4A, 0x0240};
inline constexpr Site kClearTarget{0x2F4A, 0x0260};
inline constexpr Site kFetchDescription{0x2F4A, 0x0300};
inline constexpr Site kKeepOldCopy{0x2F4A, 0x0320};
inline constexpr Site kLogOldText{0x2F4A, 0x0340};
inline constexpr Site kLogNewText{0x2F4A, 0x0360};
inline constexpr Site kReturnToSearch{0x2F4A, 0x0380};
inline constexpr Site kReturnToTarget{0x2F4A, 0x03A0};
inline constexpr Site kDropNewFile{0x2F4A, 0x03C0};
inline constexpr Site kDropWorkCopies{0x2F4A, 0x03E0};
inline constexpr Site kDropWorkList{0x2F4A, 0x0400};

// The archive mode, around each archive's run.
inline constexpr Site kArchiveDescriptionPut{0x2F4A, 0x0A10};
inline constexpr Site kArchiveDescriptionRead{0x2F4A, 0x0A20};
inline constexpr Site kArchiveRewrite{0x2F4A, 0x0A30};
inline constexpr Site kArchiveDescriptionTo{0x2F4A, 0x0A40};

// Description cleaning.
inline constexpr Site kLoadOpen{0x3106, 0x0042};
inline constexpr Site kPassOpen{0x3106, 0x0110};
inline constexpr Site kWriterOpen{0x3106, 0x0200};

// Reporting.
inline constexpr Site kLogHeadOpen{0x33C0, 0x0050};
inline constexpr Site kLogNewHeadOpen{0x33C0, 0x00A0};
inline constexpr Site kConsole{0x33C0, 0x0100};

}  // namespace quorvine::sites

#endif  // QUORVINE_BASE_SITES_H_
