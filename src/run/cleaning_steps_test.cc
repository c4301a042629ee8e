#include "run/cleaning_steps.h"

#include <gtest/gtest.h>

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
class Recorder final : public PassObserver {
 public:
  void pass_started(int pass) override { events += "P" + std::to_string(pass); }
  void line_started() override { events += "["; }
  void line_done() override { events += "]"; }
  std::string events;
};

TEST_F(CleaningStepsTest, TwoPassesWithTwoMarksPerListLine) {
  dir_.make_dir("lists");
  dir_.write("lists/quorvine.bad", "AB\r\nX\r\n");
  Recorder recorder;
  EXPECT_EQ(remove_ad_lines(channels_, "lists", "AXB keep", recorder), " keep");
  EXPECT_EQ(recorder.events, "P1[][]P2[][]");
  EXPECT_FALSE(channels_.is_open(15));
}

}  // namespace
}  // namespace quorvine::run
