#include "run/command_steps.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "base/sites.h"
#include "host/disk.h"
#include "support/scratch_dir.h"

namespace quorvine::run {
namespace {

host::SystemDisk system_disk;

using Names = std::vector<std::string>;
using Step = std::function<void(CommandSteps&, const Config&)>;

std::optional<RunError> error_of(const std::function<void()>& body) {
  try {
    body();
  } catch (const RunError& e) {
    return e;
  }
  return std::nullopt;
}

// A scratch tree with a search, a target and a log directory, and a work
// directory that is current for the test.
class CommandStepsTest : public ::testing::Test {
 protected:
  CommandStepsTest() {
    scratch_.make_dir("search");
    scratch_.make_dir("target");
    scratch_.make_dir("logs");
    scratch_.make_dir("work");
    cwd_.emplace(scratch_.path_of("work"));
    config_.search_dir = scratch_.path_of("search");
    config_.target_dir = scratch_.path_of("target");
    config_.list_dir = scratch_.path_of("lists");
    config_.log_path = scratch_.path_of("logs/quorvine.log");
    config_.spare_entry = "x";
  }

  std::string read(std::string_view relative) const {
    return scratch_.read(relative).value_or("<missing>");
  }

  test::ScratchDir scratch_;
  std::optional<test::CwdGuard> cwd_;
  Config config_;
  int commands_ = 0;
  Names lines_;
  CommandSteps steps_{system_disk, [this](std::string_view line) {
                        ++commands_;
                        lines_.emplace_back(line);
                      }};
};

TEST_F(CommandStepsTest, LinesAreBuiltByteForByte) {
  const Config config{"C:\\UP", "D:\\NEW", "C:\\Q", "C:\\Q\\Q.LOG", "-"};
  steps_.list_descriptions(config);
  steps_.clear_target(config);
  steps_.fetch_description(config, "FILE_ID.DIZ");
  steps_.keep_old_copy("file_id.diz");
  steps_.log_old_text(config);
  steps_.log_new_text(config);
  steps_.return_to_search(config, "FILE_ID.DIZ");
  steps_.return_to_target(config, "FILE_ID.DIZ");
  steps_.drop_new_file();
  steps_.drop_work_copies();
  steps_.drop_work_list();
  EXPECT_EQ(lines_, (Names{
                        "dir/b C:\\UP\\file_id.diz > quorvine.lst",
                        "del D:\\NEW\\file_id.diz > nul",
                        "copy C:\\UP\\FILE_ID.DIZ,file_id.diz > nul",
                        "copy file_id.diz,file_id.old > nul",
                        "type file_id.old >> C:\\Q\\Q.LOG",
                        "type zox_id.diz >> C:\\Q\\Q.LOG",
                        "copy zox_id.diz,C:\\UP\\file_id.diz > nul",
                        "copy zox_id.diz,D:\\NEW\\file_id.diz > nul",
                        "del zox_id.diz > nul",
                        "del file_id.* > nul",
                        "del quorvine.lst",
                    }));
  // Empty entries are joined as they are.
  lines_.clear();
  steps_.log_old_text(Config{});
  EXPECT_EQ(lines_, Names{"type file_id.old >> "});
}

TEST_F(CommandStepsTest, EntryLengthsAreBoundedByTheCommandLine) {
  constexpr auto kSearch = &Config::search_dir;
  constexpr auto kTarget = &Config::target_dir;
  constexpr auto kLog = &Config::log_path;
  const Step list = [](CommandSteps& s, const Config& c) { s.list_descriptions(c); };
  const Step clear = [](CommandSteps& s, const Config& c) { s.clear_target(c); };
  const Step fetch = [](CommandSteps& s, const Config& c) {
    s.fetch_description(c, "FILE_ID.DIZ");
  };
  const Step old_text = [](CommandSteps& s, const Config& c) { s.log_old_text(c); };
  const Step new_text = [](CommandSteps& s, const Config& c) { s.log_new_text(c); };
  const Step to_search = [](CommandSteps& s, const Config& c) {
    s.return_to_search(c, "FILE_ID.DIZ");
  };
  const Step to_target = [](CommandSteps& s, const Config& c) {
    s.return_to_target(c, "FILE_ID.DIZ");
  };
  struct {
    std::string Config::*field;
    std::size_t length;
    const Step& step;
    std::optional<Site> fails_at;
  } cases[] = {
      {kSearch, 91, list, std::nullopt},      {kSearch, 92, list, sites::kListDescriptions},
      {kSearch, 89, fetch, std::nullopt},     {kSearch, 90, fetch, sites::kFetchDescription},
      {kSearch, 90, to_search, std::nullopt}, {kSearch, 91, to_search, sites::kReturnToSearch},
      {kTarget, 102, clear, std::nullopt},    {kTarget, 103, clear, sites::kClearTarget},
      {kTarget, 90, to_target, std::nullopt}, {kTarget, 91, to_target, sites::kReturnToTarget},
      {kLog, 104, old_text, std::nullopt},    {kLog, 105, old_text, sites::kLogOldText},
      {kLog, 105, new_text, std::nullopt},    {kLog, 106, new_text, sites::kLogNewText},
  };
  for (const auto& c : cases) {
    Config config = config_;
    config.*c.field = "C:\\" + std::string(c.length - 3, 'D');
    SCOPED_TRACE(config.*c.field);
    commands_ = 0;
    auto error = error_of([&] { c.step(steps_, config); });
    if (c.fails_at) {
      ASSERT_TRUE(error);
      EXPECT_EQ(error->number, kIllegalFunctionCall);
      EXPECT_EQ(error->site, *c.fails_at);
      EXPECT_EQ(commands_, 0);
    } else {
      EXPECT_FALSE(error);
      EXPECT_EQ(commands_, 1);
    }
  }
}

TEST_F(CommandStepsTest, LineTooLongDoesNothing) {
  // Real directories whose names make the lines just too long.
  std::size_t base = scratch_.path().size() + 1;
  if (base + 10 > 90) GTEST_SKIP() << "scratch path too long";
  std::string long_search = std::string(90 - base, 's');
  std::string long_target = std::string(91 - base, 't');
  scratch_.write(long_search + "/FILE_ID.DIZ", "upload");
  scratch_.write(long_target + "/FILE_ID.DIZ", "old");
  scratch_.write("work/zox_id.diz", "new");
  config_.search_dir = scratch_.path_of(long_search);
  config_.target_dir = scratch_.path_of(long_target);

  steps_.list_descriptions(config_);  // 123 characters: runs
  EXPECT_EQ(read("work/quorvine.lst"), "FILE_ID.DIZ\r\n");
  EXPECT_TRUE(error_of([&] { steps_.fetch_description(config_, "FILE_ID.DIZ"); }));
  EXPECT_FALSE(scratch_.exists("work/file_id.diz"));

  steps_.clear_target(config_);  // 113 characters: runs
  EXPECT_FALSE(scratch_.exists(long_target + "/FILE_ID.DIZ"));
  scratch_.write(long_target + "/FILE_ID.DIZ", "old");
  EXPECT_TRUE(error_of([&] { steps_.return_to_target(config_, "FILE_ID.DIZ"); }));
  EXPECT_EQ(read(long_target + "/FILE_ID.DIZ"), "old");
}

TEST_F(CommandStepsTest, CycleCarriesTheDescriptionThroughEveryStep) {
  for (std::string stored : {"file_id.diz", "FILE_ID.DIZ", "File_Id.Diz"}) {
    SCOPED_TRACE(stored);
    scratch_.write("search/" + stored, "upload\r\ntext\x1a");
    scratch_.write("target/FILE_ID.diz", "stale");
    scratch_.write("logs/quorvine.log", "head\r\n");
    commands_ = 0;

    steps_.list_descriptions(config_);
    EXPECT_EQ(read("work/quorvine.lst"), stored + "\r\n");
    steps_.clear_target(config_);
    EXPECT_EQ(scratch_.names("target"), Names{});

    const std::optional<std::string> fetched = steps_.fetch_description(config_, stored);
    ASSERT_TRUE(fetched);
    EXPECT_EQ(read("work/" + *fetched), "upload\r\ntext\x1a");
    steps_.keep_old_copy(*fetched);
    EXPECT_EQ(read("work/file_id.old"), "upload\r\ntext\x1a");

    // The texts reach the log up to their first byte 26, where the next
    // record head would start.
    scratch_.write("work/zox_id.diz", "new text\r\n\x1a\r\nafter the mark");
    steps_.log_old_text(config_);
    steps_.log_new_text(config_);
    EXPECT_EQ(read("logs/quorvine.log"), "head\r\nupload\r\ntextnew text\r\n");

    scratch_.write("work/zox_id.diz", "new text\r\n");
    steps_.return_to_search(config_, stored);
    EXPECT_EQ(scratch_.names("search"), Names{stored});
    EXPECT_EQ(read("search/" + stored), "new text\r\n");
    steps_.return_to_target(config_, stored);
    EXPECT_EQ(scratch_.names("target"), Names{"file_id.diz"});
    EXPECT_EQ(read("target/file_id.diz"), "new text\r\n");

    steps_.drop_new_file();
    steps_.drop_work_copies();
    EXPECT_EQ(scratch_.names("work"), Names{"quorvine.lst"});
    steps_.drop_work_list();
    EXPECT_EQ(scratch_.names("work"), Names{});
    EXPECT_EQ(commands_, 11);

    std::filesystem::remove(scratch_.path_of("search/" + stored));
    std::filesystem::remove(scratch_.path_of("target/file_id.diz"));
  }
}

TEST_F(CommandStepsTest, FailedStepsAreSilent) {
  // Nothing exists that the steps name: every step runs without complaint.
  config_.search_dir = scratch_.path_of("no/such");
  config_.target_dir = scratch_.path_of("none");
  config_.log_path = scratch_.path_of("logs/quorvine.log");
  steps_.list_descriptions(config_);
  EXPECT_EQ(read("work/quorvine.lst"), "");
  steps_.clear_target(config_);
  EXPECT_FALSE(steps_.fetch_description(config_, "FILE_ID.DIZ"));
  steps_.keep_old_copy("file_id.diz");
  steps_.log_old_text(config_);
  steps_.log_new_text(config_);
  steps_.return_to_search(config_, "FILE_ID.DIZ");
  steps_.return_to_target(config_, "FILE_ID.DIZ");
  steps_.drop_new_file();
  steps_.drop_work_copies();
  EXPECT_EQ(scratch_.names("work"), Names{"quorvine.lst"});
  EXPECT_FALSE(scratch_.exists("logs/quorvine.log"));  // nothing to append creates nothing
  steps_.drop_work_list();
  steps_.drop_work_list();
  EXPECT_EQ(scratch_.names("work"), Names{});
  EXPECT_EQ(commands_, 12);
}

TEST_F(CommandStepsTest, ListingReplacesAStaleWorkList) {
  scratch_.write("work/quorvine.lst", "OLD1\r\nOLD2\r\n");
  steps_.list_descriptions(config_);
  EXPECT_EQ(read("work/quorvine.lst"), "");
  scratch_.write("search/FILE_ID.DIZ", "x");
  steps_.list_descriptions(config_);
  EXPECT_EQ(read("work/quorvine.lst"), "FILE_ID.DIZ\r\n");
}

TEST_F(CommandStepsTest, FailedFetchLeavesNoStaleWorkCopy) {
  scratch_.write("work/file_id.diz", "stale text of a run that was cut short");
  std::error_code why;
  EXPECT_FALSE(steps_.fetch_description(config_, "FILE_ID.DIZ", &why));
  EXPECT_EQ(why, std::errc::no_such_file_or_directory);
  EXPECT_EQ(scratch_.names("work"), Names{});
}

TEST_F(CommandStepsTest, FetchReadsOnlyNamesInTheSearchDirectory) {
  scratch_.write("secret.txt", "secret");
  scratch_.write("search/sub/file_id.diz", "nested");
  for (std::string entry : {"../secret.txt", "..\\secret.txt", "sub/file_id.diz",
                            "sub\\file_id.diz", "", "..", "NUL"}) {
    SCOPED_TRACE(entry);
    EXPECT_FALSE(steps_.fetch_description(config_, entry));
    EXPECT_EQ(scratch_.names("work"), Names{});
  }
}

// Every regular case variant is its own description, written back over the
// very file it was read from; a directory or a symlink of that name beside
// them is passed over and does not hide them.
TEST_F(CommandStepsTest, EveryRegularCaseVariantIsListedAndWrittenBackUnderItsName) {
  scratch_.write("search/File_Id.Diz", "mixed");
  scratch_.write("search/FILE_ID.DIZ", "upper");
  scratch_.make_dir("search/file_id.diz");
  scratch_.write("outside", "outside");
  scratch_.make_symlink(scratch_.path_of("outside"), "search/file_ID.diz");
  steps_.list_descriptions(config_);
  EXPECT_EQ(read("work/quorvine.lst"), "FILE_ID.DIZ\r\nFile_Id.Diz\r\n");

  for (const char* entry : {"FILE_ID.DIZ", "File_Id.Diz"}) {
    const std::optional<std::string> fetched = steps_.fetch_description(config_, entry);
    ASSERT_TRUE(fetched);
    EXPECT_EQ(read("work/" + *fetched), entry == std::string("FILE_ID.DIZ") ? "upper" : "mixed");
    scratch_.write("work/zox_id.diz", std::string("clean ") + entry);
    steps_.return_to_search(config_, entry);
    steps_.drop_work_copies();
  }
  EXPECT_EQ(read("search/FILE_ID.DIZ"), "clean FILE_ID.DIZ");
  EXPECT_EQ(read("search/File_Id.Diz"), "clean File_Id.Diz");
  EXPECT_EQ(read("outside"), "outside");
  EXPECT_TRUE(std::filesystem::is_directory(scratch_.path_of("search/file_id.diz")));
}

// The work copies stop at 64 KB, so a huge (or sparse) upload never fills
// the work directory; the load then refuses the copy as too long.
TEST_F(CommandStepsTest, WorkCopiesStopAtTheirLimit) {
  scratch_.write("search/FILE_ID.DIZ", std::string(kMaxWorkCopy + 1000, 'x'));
  const std::optional<std::string> fetched = steps_.fetch_description(config_, "FILE_ID.DIZ");
  ASSERT_TRUE(fetched);
  steps_.keep_old_copy(*fetched);
  EXPECT_EQ(read("work/file_id.diz").size(), kMaxWorkCopy);
  EXPECT_EQ(read("work/file_id.old").size(), kMaxWorkCopy);
}

// A listing that cannot write its list takes the old one away, so that the
// run fails at the list's open instead of processing stale entries.
TEST_F(CommandStepsTest, ListingThatCannotBeWrittenRemovesTheStaleList) {
  scratch_.write("work/quorvine.lst", "OLD\r\n");
  scratch_.write("search/FILE_ID.DIZ", "x");
  const int status = test::run_with_file_size_limit(4, [&] {
    CommandSteps steps(system_disk);
    steps.list_descriptions(config_);
    return 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(scratch_.exists("work/quorvine.lst"));
}

TEST_F(CommandStepsTest, SymlinkedDescriptionIsNeverFollowed) {
  const std::string secret = "root:secret-bytes";
  scratch_.write("outside/secret", secret);
  const std::string link = scratch_.path_of("outside/secret");
  scratch_.make_symlink(link, "search/FILE_ID.DIZ");
  scratch_.make_symlink(link, "target/file_id.diz");
  scratch_.make_symlink(link, "work/file_id.old");
  scratch_.write("logs/quorvine.log", "head\r\n");

  steps_.list_descriptions(config_);
  EXPECT_EQ(read("work/quorvine.lst"), "");
  EXPECT_FALSE(steps_.fetch_description(config_, "FILE_ID.DIZ"));
  EXPECT_FALSE(scratch_.exists("work/file_id.diz"));
  EXPECT_TRUE(std::filesystem::is_symlink(scratch_.path_of("work/file_id.old")));
  steps_.log_old_text(config_);
  EXPECT_EQ(read("logs/quorvine.log"), "head\r\n");
  scratch_.make_symlink(link, "work/file_id.diz");
  steps_.keep_old_copy("file_id.diz");  // source is a link: the old copy (a link) stays
  steps_.clear_target(config_);
  EXPECT_EQ(scratch_.names("target"), Names{});
  scratch_.make_symlink(link, "target/file_id.diz");

  scratch_.write("work/zox_id.diz", "clean");
  steps_.return_to_search(config_, "FILE_ID.DIZ");
  steps_.return_to_target(config_, "FILE_ID.DIZ");
  EXPECT_TRUE(std::filesystem::is_regular_file(
      std::filesystem::symlink_status(scratch_.path_of("search/FILE_ID.DIZ"))));
  EXPECT_EQ(read("search/FILE_ID.DIZ"), "clean");
  EXPECT_EQ(read("target/file_id.diz"), "clean");
  steps_.drop_work_copies();  // removes the links, not what they point at
  EXPECT_EQ(scratch_.names("work"), (Names{"quorvine.lst", "zox_id.diz"}));

  EXPECT_EQ(read("outside/secret"), secret);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(scratch_.path())) {
    if (entry.is_symlink() || !entry.is_regular_file() ||
        entry.path() == scratch_.path_of("outside/secret")) {
      continue;
    }
    auto relative = entry.path().string().substr(scratch_.path().size() + 1);
    EXPECT_EQ(read(relative).find("secret-bytes"), std::string::npos) << relative;
  }
}

TEST_F(CommandStepsTest, FifoOrDirectoryAsDescriptionIsNotRead) {
  for (bool fifo : {true, false}) {
    SCOPED_TRACE(fifo ? "fifo" : "directory");
    test::ScratchDir tree;
    if (fifo) {
      tree.make_fifo("search/FILE_ID.DIZ");
    } else {
      tree.make_dir("search/FILE_ID.DIZ");
    }
    tree.make_dir("work");
    tree.write("work/zox_id.diz", "clean");
    Config config = config_;
    config.search_dir = tree.path_of("search");
    test::CwdGuard cwd(tree.path_of("work"));
    // A run that blocked on the FIFO would be killed by the alarm.
    int status = test::run_in_child([&] {
      ::alarm(10);
      CommandSteps steps(system_disk);
      steps.list_descriptions(config);
      steps.fetch_description(config, "FILE_ID.DIZ");
      steps.return_to_search(config, "FILE_ID.DIZ");
      return 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(tree.read("work/quorvine.lst"), "");
    EXPECT_FALSE(tree.exists("work/file_id.diz"));
    // A FIFO is replaced by the new description; a directory is left alone.
    EXPECT_EQ(tree.read("search/FILE_ID.DIZ"),
              fifo ? std::optional<std::string>("clean") : std::nullopt);
    EXPECT_EQ(tree.names("search"), Names{"FILE_ID.DIZ"});
  }
}

TEST_F(CommandStepsTest, SameDirectoryTwiceKeepsTheDescription) {
  scratch_.make_symlink(scratch_.path_of("search"), "alias");
  for (std::string target : {config_.search_dir, config_.search_dir + "\\.",
                             scratch_.path_of("alias"), scratch_.path_of("SEARCH")}) {
    SCOPED_TRACE(target);
    scratch_.write("search/FILE_ID.DIZ", "upload");
    Config config = config_;
    config.target_dir = target;
    steps_.list_descriptions(config);
    steps_.clear_target(config);
    steps_.fetch_description(config, "FILE_ID.DIZ");
    EXPECT_EQ(read("work/file_id.diz"), "upload");
    scratch_.write("work/zox_id.diz", "clean");
    steps_.return_to_search(config, "FILE_ID.DIZ");
    steps_.return_to_target(config, "FILE_ID.DIZ");
    EXPECT_EQ(scratch_.names("search"), Names{"FILE_ID.DIZ"});
    EXPECT_EQ(read("search/FILE_ID.DIZ"), "clean");
  }
}

TEST_F(CommandStepsTest, FullDiskLeavesTheOldDescriptionWhole) {
  const std::string old_text(300, 'o');
  scratch_.write("search/File_Id.Diz", old_text);
  scratch_.write("target/FILE_ID.DIZ", old_text);
  scratch_.write("work/zox_id.diz", std::string(8192, 'n'));
  int status = test::run_with_file_size_limit(4096, [&] {
    const std::error_code refused = steps_.return_to_search(config_, "File_Id.Diz");
    steps_.return_to_target(config_, "File_Id.Diz");
    return refused == std::errc::file_too_large ? 0 : 1;  // told to a caller that asks
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(scratch_.names("search"), Names{"File_Id.Diz"});
  EXPECT_EQ(read("search/File_Id.Diz"), old_text);
  EXPECT_EQ(scratch_.names("target"), Names{"FILE_ID.DIZ"});
  EXPECT_EQ(read("target/FILE_ID.DIZ"), old_text);

  // Under the limit the same replacement goes through.
  scratch_.write("work/zox_id.diz", "short");
  status = test::run_with_file_size_limit(
      4096, [&] { return steps_.return_to_search(config_, "File_Id.Diz") ? 1 : 0; });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(read("search/File_Id.Diz"), "short");
}

TEST_F(CommandStepsTest, UnwritableTargetIsSilent) {
  scratch_.write("target/FILE_ID.DIZ", "old");
  scratch_.write("work/zox_id.diz", "new");
  std::filesystem::permissions(scratch_.path(), std::filesystem::perms::all);
  std::filesystem::permissions(scratch_.path_of("target"), std::filesystem::perms::owner_read |
                                                               std::filesystem::perms::owner_exec |
                                                               std::filesystem::perms::others_read |
                                                               std::filesystem::perms::others_exec);
  int status = test::run_unprivileged([&] {
    CommandSteps steps(system_disk);
    steps.return_to_target(config_, "FILE_ID.DIZ");
    steps.clear_target(config_);
    return 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(scratch_.names("target"), Names{"FILE_ID.DIZ"});
  EXPECT_EQ(read("target/FILE_ID.DIZ"), "old");
}

TEST(WorkCopyNameTest, NamesTheRunsOwnWorkCopiesInAnyCase) {
  struct {
    const char* name;
    bool matches;
  } cases[] = {
      {"file_id.diz", true},  {"FILE_ID.OLD", true},     {"File_Id.Diz", true},
      {"FILE_ID.BAK", false}, {"file_id", false},        {"file_id.", false},
      {"file_id.zip", false}, {"file_id.tar.gz", false}, {"file_id.diz.zip", false},
      {"zox_id.diz", false},  {"xfile_id.diz", false},   {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_work_copy_name(c.name), c.matches) << c.name;
}

// The drop takes the run's work copies (in any case: an earlier unzip may have
// left FILE_ID.DIZ) and never another file of the sysop's named file_id.*, an
// uploaded archive say.
TEST_F(CommandStepsTest, DropWorkCopiesTakesTheWorkCopiesAndNothingElse) {
  for (const char* name : {"file_id.diz", "file_id.old", "FILE_ID.DIZ", "File_Id.Old"}) {
    scratch_.write(std::string("work/") + name, "w");
  }
  for (const char* name : {"file_id.zip", "FILE_ID.BAK", "file_id", "file_id.x.y", "file_idx.txt",
                           "zox_id.diz", "quorvine.lst", "notes"}) {
    scratch_.write(std::string("work/") + name, "keep");
  }
  scratch_.make_dir("work/File_Id.diz");
  steps_.drop_work_copies();
  EXPECT_EQ(scratch_.names("work"),
            (Names{"FILE_ID.BAK", "File_Id.diz", "file_id", "file_id.x.y", "file_id.zip",
                   "file_idx.txt", "notes", "quorvine.lst", "zox_id.diz"}));
}

TEST_F(CommandStepsTest, NulLogDiscardsTheText) {
  scratch_.write("work/file_id.old", "old");
  config_.log_path = "nul";
  steps_.log_old_text(config_);
  EXPECT_EQ(scratch_.names("work"), Names{"file_id.old"});
}

// Real descriptions travel into the work copies and the log byte for byte.
TEST_F(CommandStepsTest, CorpusDescriptionsReachTheLogUnchanged) {
  const std::filesystem::path corpus =
      std::filesystem::path(QUORVINE_SOURCE_DIR) / ".." / "shared" / "corpus" / "diz";
  if (!std::filesystem::is_directory(corpus) || std::filesystem::is_empty(corpus)) {
    GTEST_SKIP() << "no corpus at " << corpus;
  }
  config_.search_dir = corpus.string();
  for (const auto& file : std::filesystem::directory_iterator(corpus)) {
    const std::string entry = file.path().filename().string();
    SCOPED_TRACE(entry);
    std::ifstream in(file.path(), std::ios::binary);
    const std::string original{std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};
    std::filesystem::remove(scratch_.path_of("logs/quorvine.log"));
    const std::optional<std::string> fetched = steps_.fetch_description(config_, entry);
    ASSERT_TRUE(fetched);
    steps_.keep_old_copy(*fetched);
    steps_.log_old_text(config_);
    EXPECT_EQ(read("work/file_id.diz"), original);
    EXPECT_EQ(read("logs/quorvine.log"), original.substr(0, original.find('\x1a')));
    steps_.drop_work_copies();
  }
}

}  // namespace
}  // namespace quorvine::run
