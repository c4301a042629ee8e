#include "report/process_log.h"

#include <gtest/gtest.h>

#include <string>

#include "base/run_error.h"
#include "base/sites.h"
#include "files/file_channels.h"
#include "host/lock.h"
#include "store/replacement.h"
#include "support/fake_clock.h"
#include "support/scratch_dir.h"

namespace quorvine::report {
namespace {

// A record written through its one held open is, byte for byte, what the
// record's parts write when each opens the log afresh: the heads on a
// channel for append (each starting at the first byte 26 among the log's
// last 128 bytes, else at its end), the texts appended at the end.
TEST(LogRecord, OneOpenWritesWhatAnOpenForEachPartWrites) {
  const std::string ys(60, 'y');
  const std::string tails[] = {
      "",
      "earlier records\r\n",
      "ends on its mark\x1a",
      "near\x1a" + std::string(127, 'y'),  // the head leaves bytes after it
      "z\x1a" + ys + "\x1a" + ys,          // a second mark in what it leaves
      "far\x1a" + std::string(128, 'y'),   // too far back to count
  };
  test::ScratchDir dir;
  dir.write("old", "old text\r\n");
  dir.write("new", "new text\r\n\x1a and what follows the mark");
  test::FakeClock clock;
  for (const std::string& before : tails) {
    SCOPED_TRACE(before);
    dir.write("apart.log", before);
    files::FileChannels channels;
    auto head = [&](std::initializer_list<std::string> lines) {
      channels.open_file(dir.path_of("apart.log"), kLogChannel, files::Mode::kAppend,
                         sites::kLogHeadOpen);
      for (const std::string& line : lines) channels.write_line(kLogChannel, line);
      channels.close_file(kLogChannel);
    };
    std::error_code ec;
    head({"", log_stamp_line(clock.now()), "--Old DIZ"});
    store::append_file(dir.path_of("old"), dir.path_of("apart.log"),
                       store::AppendUntil::kFirstEndMark, ec);
    head({"", "--New DIZ"});
    store::append_file(dir.path_of("new"), dir.path_of("apart.log"),
                       store::AppendUntil::kFirstEndMark, ec);

    dir.write("held.log", before);
    {
      LogRecord record = LogRecord::begin(channels, dir.path_of("held.log"), nullptr, 0);
      EXPECT_NE(record.identity(), host::FileIdentity{});
      record.write_head(clock);
      record.append(*dir.read("old"));
      record.write_new_head();
      record.append_file(dir.path_of("new"));
    }
    EXPECT_EQ(dir.read("held.log"), dir.read("apart.log"));
  }
}

// A log another holds is waited for at most the run's wait, which then
// ends as the other lock waits do: "Permission denied" at the head's open,
// the log untouched.
TEST(LogRecord, AHeldLogIsWaitedForAtMostTheWait) {
  test::ScratchDir dir;
  dir.write("held.log", "records\r\n");
  std::error_code ec;
  const host::HeldLock holder = host::HeldLock::lock_file(dir.path_of("held.log"), ec);
  ASSERT_TRUE(holder.held()) << ec.message();
  files::FileChannels channels;
  int waits = 0;
  try {
    LogRecord::begin(channels, dir.path_of("held.log"), nullptr, 1, [&] { ++waits; });
    ADD_FAILURE() << "the record began under another's lock";
  } catch (const RunError& error) {
    EXPECT_EQ(error.number, kPermissionDenied);
    EXPECT_EQ(error.site, sites::kLogHeadOpen);
  }
  EXPECT_EQ(waits, 1);
  EXPECT_EQ(dir.read("held.log"), "records\r\n");
}

// The archive mode's record names the archive and its member between the
// stamp and "--Old DIZ"; a name cannot add a line of its own or steer a
// terminal that shows the log.
TEST(LogRecord, TheArchiveLineNamesWhatWasCleaned) {
  const struct {
    std::string archive, member, want;
  } cases[] = {
      {"/srv/bbs/TOOL10.ZIP", "FILE_ID.DIZ", "--Archive /srv/bbs/TOOL10.ZIP: FILE_ID.DIZ"},
      {"a.zip", "(comment)", "--Archive a.zip: (comment)"},
      {"x.zip\r\n-- File Processed on", "\x1b[2Jd\xe9sc/FILE_ID.ANS",
       "--Archive x.zip\\x0D\\x0A-- File Processed on: \\x1B[2Jd\\xE9sc/FILE_ID.ANS"},
  };
  for (const auto& c : cases) EXPECT_EQ(log_archive_line(c.archive, c.member), c.want);

  test::ScratchDir dir;
  test::FakeClock clock;
  files::FileChannels channels;
  {
    LogRecord record = LogRecord::begin(channels, dir.path_of("q.log"), nullptr, 0);
    record.write_head(clock, log_archive_line("a.zip", "FILE_ID.DIZ"));
  }
  EXPECT_EQ(dir.read("q.log"), "\r\n" + log_stamp_line(clock.now()) +
                                   "\r\n--Archive a.zip: FILE_ID.DIZ\r\n--Old DIZ\r\n");
}

// A log that is no regular file is opened for each part and never locked.
TEST(LogRecord, TheNullDeviceTakesARecordWithoutALock) {
  files::FileChannels channels;
  test::FakeClock clock;
  LogRecord record = LogRecord::begin(channels, "nul", nullptr, 0);
  EXPECT_EQ(record.identity(), host::FileIdentity{});
  record.write_head(clock);
  record.append("text\r\n");
  record.write_new_head();
  EXPECT_FALSE(channels.is_open(kLogChannel));
}

}  // namespace
}  // namespace quorvine::report
