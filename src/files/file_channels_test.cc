#include "files/file_channels.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>

#include "support/run_errors.h"
#include "support/scratch_dir.h"

namespace quorvine::files {
namespace {

constexpr Site kSite{0x2000, 0x0100};

using test::error_of;

class FileChannelsTest : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return dir_.path_of(name); }
  void put(const std::string& name, const std::string& bytes) const { dir_.write(name, bytes); }
  std::string get(const std::string& name) const { return dir_.read(name).value_or("<none>"); }

  test::ScratchDir dir_;
  FileChannels channels_;
};

TEST_F(FileChannelsTest, OutputCutsAtFirstWriteOrClose) {
  put("out.txt", "a much longer earlier text");
  channels_.open_file(path("out.txt"), 4, Mode::kOutput, kSite);
  EXPECT_EQ(get("out.txt"), "a much longer earlier text") << "nothing is cut at the open";
  channels_.write_line(4, "new");
  channels_.close_file(4);
  EXPECT_EQ(get("out.txt"), "new\r\n");

  channels_.open_file(path("out.txt"), 4, Mode::kOutput, kSite);
  channels_.close_file(4);
  EXPECT_EQ(get("out.txt"), "");
}

TEST_F(FileChannelsTest, LinesGoOutWholeThroughTheBuffer) {
  std::string line(600, 'x');
  line[0] = '\x1a';
  line[1] = '\0';
  channels_.open_file(path("big.txt"), 4, Mode::kOutput, kSite);
  channels_.write_line(4, line);
  channels_.write_line(4, "");
  channels_.close_file(4);
  EXPECT_EQ(get("big.txt"), line + "\r\n\r\n");
}

TEST_F(FileChannelsTest, AppendStartsAtEndMarkAmongLastBytes) {
  struct Case {
    std::string before, want;
  } cases[] = {
      {"", "new\r\n"},
      {"old\r\n", "old\r\nnew\r\n"},
      {"old\r\n\x1a", "old\r\nnew\r\n"},
      {"old\x1a\x1a tail that is longer", "oldnew\r\nil that is longer"},
      {"far\x1a" + std::string(128, 'y'), "far\x1a" + std::string(128, 'y') + "new\r\n"},
      {"near\x1a" + std::string(127, 'y'), "nearnew\r\n" + std::string(127 - 4, 'y')},
  };
  for (const Case& c : cases) {
    put("log.txt", c.before);
    channels_.open_file(path("log.txt"), 9, Mode::kAppend, kSite);
    channels_.write_line(9, "new");
    channels_.close_file(9);
    EXPECT_EQ(get("log.txt"), c.want) << c.before;
  }
}

TEST_F(FileChannelsTest, BinaryReadFillsWithZerosWhenShort) {
  put("d.diz", std::string("ab\x1a\0c", 5));
  channels_.open_file(path("d.diz"), 3, Mode::kBinary, kSite);
  EXPECT_EQ(channels_.file_length(3), 5u);
  std::string target(5, ' ');
  channels_.read_bytes(3, 1, target);
  EXPECT_EQ(target, std::string("ab\x1a\0c", 5));
  EXPECT_TRUE(channels_.data_left(3));
  std::string longer(8, ' ');
  channels_.read_bytes(3, 1, longer);
  EXPECT_EQ(longer, std::string("ab\x1a\0c\0\0\0", 8));
  EXPECT_FALSE(channels_.data_left(3));
  channels_.close_file(3);

  channels_.open_file(path("missing.diz"), 3, Mode::kBinary, kSite);
  EXPECT_EQ(channels_.file_length(3), 0u);
  channels_.close_all();
  EXPECT_TRUE(dir_.exists("missing.diz")) << "a binary open creates the file";
}

TEST_F(FileChannelsTest, InputStopsAtEndMark) {
  put("cfg",
      "one\r\ntwo\x1a"
      "three\r\n");
  channels_.open_file(path("cfg"), 1, Mode::kInput, kSite);
  EXPECT_EQ(channels_.read_field(1), "one");
  EXPECT_EQ(channels_.read_line(1), "two");
  EXPECT_TRUE(channels_.at_end(1));
  EXPECT_EQ(error_of([&] { channels_.read_field(1); }), kInputPastEnd);
}

TEST_F(FileChannelsTest, NamesAreFoundWithoutRegardToCase) {
  put("Quorvine.CFG", "x\r\n");
  dir_.make_dir("Sub");
  put("Sub/FILE_ID.DIZ", "y\r\n");
  channels_.open_file(path("quorvine.cfg"), 1, Mode::kInput, kSite);
  EXPECT_EQ(channels_.read_line(1), "x");
  channels_.open_file(dir_.path() + "\\sub\\file_id.diz", 2, Mode::kInput, kSite);
  EXPECT_EQ(channels_.read_line(2), "y");
}

TEST_F(FileChannelsTest, OpeningErrorsInTheirOrder) {
  put("in.txt", "x");
  dir_.make_dir("adir");
  channels_.open_file(path("in.txt"), 1, Mode::kInput, kSite);
  ASSERT_EQ(::link(path("in.txt").c_str(), path("hard.txt").c_str()), 0);
  std::string too_long(5000, 'x');
  too_long[0] = '/';
  struct Case {
    std::string name;
    int channel;
    Mode mode;
    int want;
  } cases[] = {
      {"a*b", 0, Mode::kInput, kBadFileNameOrNumber},  // channel before name
      {"a*b", 256, Mode::kInput, kBadFileNameOrNumber},
      {"", 2, Mode::kAppend, kBadFileNameOrNumber},
      {"C:\\LOG.TXT", 2, Mode::kAppend, kDeviceUnavailable},
      {path("a*b"), 2, Mode::kOutput, kBadFileName},
      {path("a\x1b"
            "b"),
       2, Mode::kOutput, kBadFileName},
      {path("a\"b"), 2, Mode::kOutput, kBadFileName},
      {too_long, 2, Mode::kOutput, kBadFileName},
      {path("IN.TXT"), 1, Mode::kAppend, kFileAlreadyOpen},  // channel in use first
      {path("IN.TXT"), 2, Mode::kAppend, kFileAlreadyOpen},
      {path("hard.txt"), 2, Mode::kOutput, kFileAlreadyOpen},
      {path("missing.txt"), 2, Mode::kInput, kFileNotFound},
      {path("nodir/missing.txt"), 2, Mode::kInput, kPathNotFound},
      {path("nodir/log.txt"), 2, Mode::kAppend, kPathNotFound},
      {path("in.txt/below"), 2, Mode::kOutput, kPathNotFound},
      {path("adir"), 2, Mode::kAppend, kPathFileAccessError},
      {path("adir"), 2, Mode::kInput, kPathFileAccessError},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error_of([&] { channels_.open_file(c.name, c.channel, c.mode, kSite); }), c.want)
        << c.name.substr(0, 80) << " on " << c.channel;
    EXPECT_FALSE(channels_.is_open(2));
  }
  // Reading the same file twice does not conflict.
  channels_.open_file(path("hard.txt"), 2, Mode::kInput, kSite);
  EXPECT_EQ(channels_.read_line(2), "x");
}

TEST_F(FileChannelsTest, NulNamesTheNullDevice) {
  for (const char* name : {"NUL", "nul.txt", "Nul"}) {
    channels_.open_file(path(name), 9, Mode::kAppend, kSite);
    channels_.write_line(9, "discarded");
    channels_.close_file(9);
    EXPECT_FALSE(dir_.exists(name)) << name;
  }
}

TEST_F(FileChannelsTest, ReadOnlyFileRefusedForUnprivilegedUser) {
  put("ro.log", "old");
  ::chmod(path("ro.log").c_str(), 0444);
  ::chmod(dir_.path().c_str(), 0755);
  for (Mode mode : {Mode::kAppend, Mode::kOutput}) {
    int got = test::run_unprivileged([&] {
      FileChannels channels;
      return error_of([&] { channels.open_file(path("ro.log"), 9, mode, kSite); });
    });
    EXPECT_EQ(got, kPathFileAccessError);
  }
  EXPECT_EQ(get("ro.log"), "old");
}

TEST_F(FileChannelsTest, FullDiskIsDiskFullAndClosesTheChannel) {
  int got = test::run_with_file_size_limit(1000, [&] {
    FileChannels channels;
    channels.open_file(path("zox.diz"), 4, Mode::kOutput, kSite);
    int number = error_of([&] {
      for (int i = 0; i < 100; ++i) channels.write_line(4, std::string(40, 'w'));
    });
    return channels.is_open(4) ? 98 : number;
  });
  EXPECT_EQ(got, kDiskFull);
  EXPECT_EQ(get("zox.diz").size(), 1000u) << "what fitted stays";

  // 512 bytes go out with the line; the rest waits for the close.
  got = test::run_with_file_size_limit(550, [&] {
    FileChannels channels;
    channels.open_file(path("small.log"), 9, Mode::kAppend, kSite);
    channels.write_line(9, std::string(600, 'l'));
    return error_of([&] { channels.close_all(); });
  });
  EXPECT_EQ(got, kDiskFull);
}

TEST_F(FileChannelsTest, FailuresReportTheOpeningSiteMoved) {
  put("cfg", "");
  channels_.open_file(path("cfg"), 1, Mode::kInput, kSite);
  try {
    channels_.read_field(1);
    FAIL();
  } catch (const RunError& e) {
    EXPECT_EQ(e.site, kSite.plus(2));
  }
  try {
    channels_.open_file(path("none"), 2, Mode::kInput, kSite);
    FAIL();
  } catch (const RunError& e) {
    EXPECT_EQ(e.site, kSite);
  }
}

// A use of a channel that is not open names a real site in the report, and
// an input that is neither a regular file nor the null device is refused.
TEST_F(FileChannelsTest, UnopenedChannelsAndEndlessInputsAreReported) {
  try {
    channels_.read_line(7);
    ADD_FAILURE() << "no error";
  } catch (const RunError& error) {
    EXPECT_EQ(error.number, kBadFileNameOrNumber);
    EXPECT_NE(error.site, Site{});
  }
  dir_.make_fifo("fifo");
  for (const std::string& name : {path("fifo"), std::string("/dev/zero")}) {
    try {
      channels_.open_file(name, 1, Mode::kInput, kSite);
      ADD_FAILURE() << name << ": no error";
    } catch (const RunError& error) {
      EXPECT_EQ(error.number, kPathFileAccessError) << name;
      EXPECT_EQ(error.site, kSite) << name;
    }
  }
  channels_.open_file("nul", 1, Mode::kInput, kSite);
  EXPECT_TRUE(channels_.at_end(1));
}

// What a channel has read whole, opened again in hand, reads as the file
// itself does, by lines and as bytes, and is the same file to the checks.
TEST_F(FileChannelsTest, AFileInHandReadsAsTheFileItself) {
  const std::string text =
      "first\r\n, second\r\n\x1a"
      "after the mark";
  put("list", text);
  channels_.open_file(path("list"), 1, Mode::kInput, kSite);
  channels_.keep_bytes(1, 1024);
  EXPECT_EQ(channels_.kept(1), std::nullopt) << "not read to its end yet";
  while (!channels_.at_end(1)) channels_.read_field(1);
  const std::optional<FileInHand> kept = channels_.kept(1);
  channels_.close_file(1);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->path, path("list"));

  for (int again = 0; again < 2; ++again) {
    channels_.open_in_hand(path("list"), *kept, 15, Mode::kInput, kSite);
    channels_.open_file(path("list"), 16, Mode::kInput, kSite);
    while (!channels_.at_end(16)) EXPECT_EQ(channels_.read_line(15), channels_.read_line(16));
    EXPECT_TRUE(channels_.at_end(15));
    channels_.close_all();
  }
  channels_.open_in_hand(path("list"), *kept, 3, Mode::kBinary, kSite);
  EXPECT_EQ(channels_.file_length(3), text.size());
  std::string bytes(text.size() + 2, '?');
  channels_.read_bytes(3, 1, bytes);
  EXPECT_EQ(bytes, text + std::string(2, '\0'));
  EXPECT_FALSE(channels_.data_left(3));
  channels_.close_file(3);

  channels_.open_file(path("list"), 4, Mode::kOutput, kSite);
  EXPECT_EQ(error_of([&] { channels_.open_in_hand(path("list"), *kept, 1, Mode::kInput, kSite); }),
            kFileAlreadyOpen);
  channels_.close_all();

  put("long", std::string(100, 'x'));
  channels_.open_file(path("long"), 1, Mode::kInput, kSite);
  channels_.keep_bytes(1, 99);
  channels_.read_line(1);
  EXPECT_EQ(channels_.kept(1), std::nullopt) << "longer than kept";
}

// A channel on a file its caller holds open writes where its own open would
// have written, and leaves the file open.
TEST_F(FileChannelsTest, AHeldFileIsWrittenAsItsOwnOpenWouldWrite) {
  for (const std::string& before :
       {std::string(), std::string("old\r\n"), "near\x1a" + std::string(127, 'y')}) {
    SCOPED_TRACE(before);
    put("own", before);
    channels_.open_file(path("own"), 9, Mode::kAppend, kSite);
    channels_.write_line(9, "new");
    channels_.close_file(9);

    put("held", before);
    std::error_code ec;
    host::FileStatus status;
    host::File held = host::File::open(path("held"), host::Access::kReadWrite, false, ec, &status);
    ASSERT_TRUE(held.is_open());
    channels_.open_held(path("held"), path("held"), 9, Mode::kAppend, kSite, held, status);
    channels_.write_line(9, "new");
    channels_.close_file(9);
    EXPECT_EQ(get("held"), get("own"));
    EXPECT_EQ(held.write_at(0, "N", 1, ec), 1u) << "still open";
  }
  put("held", "abc");
  std::error_code ec;
  host::FileStatus status;
  host::File held = host::File::open(path("held"), host::Access::kReadWrite, false, ec, &status);
  channels_.open_held(path("held"), path("held"), 9, Mode::kAppend, kSite, held, status, 1);
  EXPECT_EQ(channels_.write_position(9), 1u);
  channels_.write_line(9, "X");
  channels_.close_file(9);
  EXPECT_EQ(get("held"), "aX\r\n") << "from where its caller knew it starts";
}

}  // namespace
}  // namespace quorvine::files
