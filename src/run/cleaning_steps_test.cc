#include "run/cleaning_steps.h"

#include <gtest/gtest.h>

#include "clean/cleaning.h"
#include "support/run_errors.h"
#include "support/scratch_dir.h"

namespace quorvine::run {
namespace {

using test::error_of;

class CleaningStepsTest : public ::testing::Test {
 protected:
  test::ScratchDir dir_;
  test::CwdGuard cwd_{dir_.path()};
  files::FileChannels channels_;
};

TEST_F(CleaningStepsTest, LoadTakesEveryByteUpToTheLimit) {
  std::string bytes(32767, 'x');
  bytes[0] = '\x1a';
  bytes[1] = '\0';
  dir_.write("file_id.diz", bytes);
  EXPECT_EQ(load_description(channels_, "FILE_ID.DIZ"), bytes);
  EXPECT_FALSE(channels_.is_open(3));

  for (std::size_t size : {32768u, 65536u, 70000u}) {
    dir_.write("file_id.diz", std::string(size, 'y'));
    EXPECT_EQ(error_of([&] { load_description(channels_, "file_id.diz"); }), kIllegalFunctionCall)
        << size;
    channels_.close_all();
  }
  EXPECT_EQ(load_description(channels_, "new.diz"), "") << "a missing file is created empty";
}

TEST_F(CleaningStepsTest, CountIsOfFields) {
  dir_.make_dir("lists");
  struct Case {
    std::string list;
    float want;
    int error;
  } cases[] = {
      {"", 0, 0},
      {"one\r\ntwo\r\n", 2, 0},
      {"ABC,DEF\r\n\r\nlast", 4, 0},
      {"one\r\n   ", 0, kInputPastEnd},
  };
  for (const Case& c : cases) {
    dir_.write("lists/quorvine.bad", c.list);
    float total = -1;
    EXPECT_EQ(error_of([&] { total = count_ad_lines(channels_, "lists"); }), c.error) << c.list;
    if (c.error == 0) {
      EXPECT_EQ(total, c.want) << c.list;
    }
    channels_.close_all();
  }
  EXPECT_EQ(error_of([&] { count_ad_lines(channels_, "none"); }), kPathNotFound);
  EXPECT_EQ(error_of([&] { count_ad_lines(channels_, "."); }), kFileNotFound);
}

// Records what the passes tell the screen.
class Recorder final : public clean::CleaningObserver {
 public:
  void pass_started(int pass) override { events += "P" + std::to_string(pass); }
  void line_started() override { events += "["; }
  void line_done(std::string_view ad_line, std::size_t cuts) override {
    events += std::string(ad_line) + std::to_string(cuts) + "]";
  }
  std::string events;
};

TEST_F(CleaningStepsTest, TwoPassesReadTheListFileEachTime) {
  dir_.make_dir("lists");
  dir_.write("lists/quorvine.bad", "AB\r\nX\r\n");
  Recorder recorder;
  ChannelListSource list(channels_, "lists");
  EXPECT_EQ(clean::remove_ad_lines("AXB keep", list, recorder), " keep");
  EXPECT_EQ(recorder.events, "P1[AB0][X1]P2[AB1][X0]");
  EXPECT_FALSE(channels_.is_open(15));
}

// The new file is made afresh: a link standing at its name (to the log, say)
// is replaced, and what it pointed at is left as it was.
TEST_F(CleaningStepsTest, NewDescriptionReplacesALinkInsteadOfWritingThroughIt) {
  dir_.write("quorvine.log", "the log");
  dir_.make_symlink(dir_.path_of("quorvine.log"), "zox_id.diz");
  NewDescriptionWriter writer(channels_);
  writer.open();
  writer.write("new");
  writer.close();
  EXPECT_EQ(dir_.read("zox_id.diz"), "new\r\n");
  EXPECT_EQ(dir_.read("quorvine.log"), "the log");
}

}  // namespace
}  // namespace quorvine::run
