// End-to-end runs of the built binary in scratch BBS trees, standard output
// redirected to a file, as a sysop's batch file would run it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <string>

#include "report/banner.h"
#include "report/number_form.h"
#include "support/binary_run.h"
#include "support/scratch_dir.h"

namespace quorvine {
namespace {

using test::BinaryRun;
using test::ScratchDir;

const std::string kCrLf = "\r\n";

std::string lines(std::initializer_list<std::string> text) {
  std::string out;
  for (const std::string& line : text) out += line + kCrLf;
  return out;
}

// A small BBS: the work directory the tool runs in, an upload (search)
// directory, a second (target) directory, the list directory and the log's.
class BbsTree {
 public:
  BbsTree() {
    for (const char* d : {"work", "upload", "files", "lists", "logs"}) root.make_dir(d);
    search_dir = root.path_of("upload");
    target_dir = root.path_of("files");
    list_dir = root.path_of("lists");
    log_path = root.path_of("logs") + "/quorvine.log";
  }

  void write_config() const {
    root.write("work/quorvine.cfg", lines({search_dir, target_dir, list_dir, log_path, "spare"}));
  }
  void write_list(const std::string& bytes) const { root.write("lists/quorvine.bad", bytes); }

  BinaryRun run() const { return test::run_binary(test::quorvine_binary(), root.path_of("work")); }

  std::string work(const std::string& name) const {
    return root.read("work/" + name).value_or("<none>");
  }
  std::string log() const { return root.read("logs/quorvine.log").value_or("<none>"); }

  // What the redirected output holds up to the count.
  std::string head_output(float total) const {
    std::string out;
    for (const std::string& line : report::banner_lines()) out += line + kCrLf;
    out += lines({"Reading QUORVINE.CFG file........", "Searching for FILE_ID.DIZ in " + search_dir,
                  "Killing any old File_id.diz in " + target_dir});
    out += "Total FILE_ID.DIZ Sig Lines:" + report::number_form(total) + kCrLf;
    return out;
  }

  ScratchDir root;
  std::string search_dir, target_dir, list_dir, log_path;
};

// The output of one description's cycle with `list_lines` lines in the list.
std::string cycle_output(const std::string& entry, int list_lines) {
  std::string out =
      lines({"Reading Contents of " + entry, "--> Reading In FILE_ID.DIZ and removing line feeds"});
  for (int pass = 1; pass <= 2; ++pass) {
    out += " -> Scanning contents of FILE_ID.DIZ -=- Pass" +
           report::number_form(static_cast<float>(pass)) + "     " + kCrLf;
    for (int i = 0; i < list_lines; ++i) out += "\xFE" + kCrLf + "\xB0" + kCrLf;
  }
  out += std::string(78, ' ') + kCrLf + "--> Writting New FILE_ID.DIZ File Now...." + kCrLf;
  return out;
}

const std::string kFinished = "QUORVINE finished on <time> on <date>\r\n\a";

// Replaces the clock stamps with placeholders after checking their form.
std::string masked(std::string text) {
  static const std::regex finished(
      "QUORVINE finished on \\d\\d:[0-5]\\d:[0-5]\\d on "
      "[01]\\d-[0-3]\\d-\\d{4}");
  static const std::regex stamp(
      "-- File Processed on \\d\\d:[0-5]\\d:[0-5]\\d [01]\\d-[0-3]\\d-\\d{4}");
  text = std::regex_replace(text, finished, "QUORVINE finished on <time> on <date>");
  return std::regex_replace(text, stamp, "-- File Processed on <time> <date>");
}

std::string report(const std::string& message, const std::string& address) {
  return kCrLf + message + " in line 0 of module QUORVI5S at address " + address + kCrLf;
}

const std::string kDiz = lines({" Widget Designer v2.1", "  Uploaded to The Rusty Anchor BBS",
                                " Design widgets    of any size."}) +
                         "\x1a";
// kDiz as the log keeps it: the next append overwrites its end mark.
const std::string kDizInLog = kDiz.substr(0, kDiz.size() - 1);
const std::string kList = lines({"  Uploaded to The Rusty Anchor BBS", "Courtesy of Nowhere"});
const std::string kNewDiz = lines({"Widget Designer v2.1 Design widgets of", "any size. \x1a"});
// The texts reach the log up to their first byte 26, as a text copy takes
// them: a 26 inside the log would be where the next record starts.
const std::string kNewDizInLog = kNewDiz.substr(0, kNewDiz.find('\x1a'));

TEST(RunE2e, WithoutConfigurationReportsFileNotFound) {
  BbsTree tree;
  BinaryRun run = tree.run();
  EXPECT_EQ(run.status, 255);
  std::string want;
  for (const std::string& line : report::banner_lines()) want += line + kCrLf;
  want += lines({"Reading QUORVINE.CFG file........"});
  want += report("File not found", "2F4A:0084");
  EXPECT_EQ(run.output, want);
  EXPECT_EQ(tree.root.names("work"), std::vector<std::string>{});
}

TEST(RunE2e, FourEntriesFailAtTheFifth) {
  BbsTree tree;
  tree.root.write("work/quorvine.cfg", lines({"a", "b", "c", "d"}));
  BinaryRun run = tree.run();
  EXPECT_EQ(run.status, 255);
  EXPECT_NE(run.output.find(report("Input past end of file", "2F4A:0086")), std::string::npos)
      << run.output;
  EXPECT_EQ(tree.root.names("work"), std::vector<std::string>{"quorvine.cfg"});
}

TEST(RunE2e, NormalRunCleansBothDirectoriesAndLogs) {
  BbsTree tree;
  tree.write_config();
  tree.write_list(kList);
  tree.root.write("upload/FILE_ID.DIZ", kDiz);
  tree.root.write("files/file_id.diz", "old target description\r\n");
  BinaryRun run = tree.run();
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(masked(run.output), tree.head_output(2) + cycle_output("FILE_ID.DIZ", 2) + kFinished);
  EXPECT_EQ(tree.root.read("upload/FILE_ID.DIZ"), kNewDiz);
  EXPECT_EQ(tree.root.names("files"), std::vector<std::string>{"file_id.diz"})
      << "the old description is replaced under its own name";
  EXPECT_EQ(tree.root.read("files/file_id.diz"), kNewDiz);
  // The old text ends with the end mark, so the second head starts on it.
  EXPECT_EQ(masked(tree.log()), kCrLf + "-- File Processed on <time> <date>" + kCrLf + "--Old DIZ" +
                                    kCrLf + kDizInLog + kCrLf + "--New DIZ" + kCrLf + kNewDizInLog);
  EXPECT_EQ(tree.root.names("work"), std::vector<std::string>{"quorvine.cfg"});
}

TEST(RunE2e, TwoRunsAppendTwoRecords) {
  BbsTree tree;
  tree.write_config();
  tree.write_list(kList);
  tree.root.write("upload/file_id.diz", "First text\r\n");
  ASSERT_EQ(tree.run().status, 0);
  tree.root.write("upload/file_id.diz", "Second text");
  ASSERT_EQ(tree.run().status, 0);
  std::string record1 = kCrLf + "-- File Processed on <time> <date>" + kCrLf + "--Old DIZ" + kCrLf +
                        "First text\r\n" + kCrLf + "--New DIZ" + kCrLf + "First text \r\n";
  // The old text of the second run has no line end, so the empty line of the
  // second head ends it.
  std::string record2 = kCrLf + "-- File Processed on <time> <date>" + kCrLf + "--Old DIZ" + kCrLf +
                        "Second text" + kCrLf + "--New DIZ" + kCrLf + "Second text\r\n";
  EXPECT_EQ(masked(tree.log()), record1 + record2);
}

TEST(RunE2e, AppendStartsOnTheEndMarkOfTheLog) {
  BbsTree tree;
  tree.write_config();
  tree.write_list("");
  tree.root.write("logs/quorvine.log", "earlier record\r\n\x1a");
  tree.root.write("upload/FILE_ID.DIZ", "text\x1a");
  ASSERT_EQ(tree.run().status, 0);
  EXPECT_EQ(masked(tree.log()), "earlier record\r\n" + kCrLf +
                                    "-- File Processed on <time> <date>" + kCrLf + "--Old DIZ" +
                                    kCrLf + "text" + kCrLf + "--New DIZ" + kCrLf + "text");
  EXPECT_EQ(tree.root.read("upload/FILE_ID.DIZ"), "text\x1a\r\n");
}

TEST(RunE2e, EmptySearchDirectoryRunsNoCycle) {
  BbsTree tree;
  tree.write_config();
  tree.write_list(kList);
  tree.root.write("files/FILE_ID.DIZ", "old");
  BinaryRun run = tree.run();
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(masked(run.output), tree.head_output(2) + kFinished);
  EXPECT_FALSE(tree.root.exists("files/FILE_ID.DIZ"));
  EXPECT_FALSE(tree.root.exists("logs/quorvine.log"));
  EXPECT_EQ(tree.root.names("work"), std::vector<std::string>{"quorvine.cfg"});
}

TEST(RunE2e, SameDirectoryTwiceCleansInPlace) {
  BbsTree tree;
  tree.target_dir = tree.search_dir;
  tree.write_config();
  tree.write_list(kList);
  tree.root.write("upload/FILE_ID.DIZ", kDiz);
  BinaryRun run = tree.run();
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(tree.root.read("upload/FILE_ID.DIZ"), kNewDiz);
  EXPECT_EQ(tree.root.names("upload"), std::vector<std::string>{"FILE_ID.DIZ"});
}

TEST(RunE2e, EmptyListStillRunsBothPasses) {
  BbsTree tree;
  tree.write_config();
  tree.write_list("");
  tree.root.write("upload/FILE_ID.DIZ", "a  b\r\n");
  BinaryRun run = tree.run();
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(masked(run.output), tree.head_output(0) + cycle_output("FILE_ID.DIZ", 0) + kFinished);
  EXPECT_EQ(tree.root.read("upload/FILE_ID.DIZ"), "a b \r\n");
}

TEST(RunE2e, ListWithCommasAndAnEmptyLine) {
  BbsTree tree;
  tree.write_config();
  tree.write_list(lines({"ABC,DEF", "", "x"}));
  tree.root.write("upload/FILE_ID.DIZ", "1ABC,DEF2 fuckyouthisadschemeshit3 ABC");
  BinaryRun run = tree.run();
  ASSERT_EQ(run.status, 0);
  // Four fields are counted; three lines are cut.
  EXPECT_EQ(masked(run.output), tree.head_output(4) + cycle_output("FILE_ID.DIZ", 3) + kFinished);
  EXPECT_EQ(tree.root.read("upload/FILE_ID.DIZ"), "12 3 ABC\r\n");
}

// Each CR LF of `text` as LF alone.
std::string lf_only(std::string text) {
  for (std::size_t at = text.find(kCrLf); at != std::string::npos; at = text.find(kCrLf, at)) {
    text.erase(at, 1);
  }
  return text;
}

// A sysop who writes the configuration and the list in a UTF-8 editor: the
// byte-order marks are passed over, and an art line typed in UTF-8 cuts the
// same line in the CP437 bytes of a real description, in the run and in the
// preview with that list.
TEST(RunE2e, ByteOrderMarksAndUtf8ArtLinesOfTheList) {
  BbsTree tree;
  tree.root.write("work/quorvine.cfg",
                  "\xEF\xBB\xBF" + lines({tree.search_dir, tree.target_dir, tree.list_dir,
                                          tree.log_path, "spare"}));
  const std::string list =
      "\xEF\xBB\xBF"
      "Courtesy of Nowhere\r\n"
      "\xE2\x96\x91\xE2\x96\x92 Ye Olde BBS 555-1234 \xE2\x96\x92\xE2\x96\x91\r\n";
  tree.write_list(list);
  const std::string diz = lines(
      {"Courtesy of Nowhere", "Widget Designer v2.1", "\xB0\xB1 Ye Olde BBS 555-1234 \xB1\xB0"});
  tree.root.write("upload/FILE_ID.DIZ", diz);
  tree.root.write("work/other.bad", list);
  test::RunOptions preview_options;
  preview_options.args = {"--list", "other.bad", "--preview"};
  BinaryRun preview =
      test::run_binary(test::quorvine_binary(), tree.root.path_of("work"), preview_options);
  EXPECT_EQ(preview.status, 0) << preview.errors;
  EXPECT_NE(preview.output.find("-- new text, 24 bytes:\n Widget Designer v2.1 \r\n"),
            std::string::npos)
      << preview.output;
  // The cut is the list's second line's, named as the sysop wrote it.
  EXPECT_NE(
      preview.output.find("-- pass 1: list line 2 cut 1 time: \"\xE2\x96\x91\xE2\x96\x92 Ye Olde "
                          "BBS 555-1234 \xE2\x96\x92\xE2\x96\x91\"\n"),
      std::string::npos)
      << preview.output;
  BinaryRun run = tree.run();
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("Total FILE_ID.DIZ Sig Lines: 2 \r\n"), std::string::npos)
      << run.output;
  EXPECT_EQ(tree.root.read("upload/FILE_ID.DIZ"), " Widget Designer v2.1 \r\n");
}

// --keep-layout: the listed line of a boxed description goes, every other
// byte stays where it was, in both directories and in the log's new text;
// the screen shows each pass once, as a plain run does.
TEST(RunE2e, KeepLayoutCutsTheListedLineAndKeepsTheBox) {
  BbsTree tree;
  tree.write_config();
  tree.write_list(lines({"| +++++ UPLOADED BY ZEEK OF AMBROSIA +++++ |"}));
  const std::string box = lines({"+-------------------------------------------+",
                                 "|   STAR  BLASTER  v2.1     \xB0\xB1\xB2           |",
                                 "| +++++ UPLOADED BY ZEEK OF AMBROSIA +++++ |",
                                 "+-------------------------------------------+"}) +
                          "\x1a";
  const std::string kept = lines({"+-------------------------------------------+",
                                  "|   STAR  BLASTER  v2.1     \xB0\xB1\xB2           |",
                                  "+-------------------------------------------+"}) +
                           "\x1a";
  tree.root.write("upload/FILE_ID.DIZ", box);
  test::RunOptions keep_layout;
  keep_layout.args = {"--keep-layout"};
  BinaryRun run = test::run_binary(test::quorvine_binary(), tree.root.path_of("work"), keep_layout);
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(masked(run.output), tree.head_output(1) + cycle_output("FILE_ID.DIZ", 1) + kFinished);
  EXPECT_EQ(tree.root.read("upload/FILE_ID.DIZ"), kept);
  EXPECT_EQ(tree.root.names("files"), std::vector<std::string>{"file_id.diz"});
  EXPECT_EQ(tree.root.read("files/file_id.diz"), kept);
  const std::string log = masked(tree.log());
  EXPECT_EQ(log.substr(log.find("--New DIZ")),
            "--New DIZ" + kCrLf + kept.substr(0, kept.size() - 1));
}

TEST(RunE2e, LfOnlyFilesRunAsCrLfOnes) {
  BbsTree tree;
  tree.root.write(
      "work/quorvine.cfg",
      lf_only(lines({tree.search_dir, tree.target_dir, tree.list_dir, tree.log_path, "spare"})));
  tree.write_list(lf_only(kList));
  tree.root.write("upload/FILE_ID.DIZ", lf_only(kDiz));
  BinaryRun run = tree.run();
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(masked(run.output), tree.head_output(2) + cycle_output("FILE_ID.DIZ", 2) + kFinished);
  EXPECT_EQ(tree.root.read("upload/FILE_ID.DIZ"), kNewDiz);
  EXPECT_EQ(tree.root.read("files/file_id.diz"), kNewDiz);
}

// A real description with LF-only line ends comes out in CR LF lines, cut
// and wrapped as the same text with CR LF line ends.
TEST(RunE2e, RealLfOnlyDescriptionComesOutInCrLfLines) {
  const std::filesystem::path corpus =
      std::filesystem::path(QUORVINE_SOURCE_DIR) / ".." / "shared" / "corpus";
  const std::filesystem::path diz = corpus / "diz" / "054_hardcore.diz";
  if (!std::filesystem::is_regular_file(diz) ||
      !std::filesystem::is_regular_file(corpus / "ad-lines.txt")) {
    GTEST_SKIP() << "SKIPPED: no corpus at " << corpus;
  }
  auto read = [](const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  const std::string lf_text = read(diz);
  ASSERT_EQ(lf_text.find('\r'), std::string::npos) << "the description has LF-only line ends";
  std::string crlf_text;
  for (const char byte : lf_text) crlf_text += byte == '\n' ? kCrLf : std::string(1, byte);

  std::string cleaned[2];
  for (int i = 0; i < 2; ++i) {
    BbsTree tree;
    tree.write_config();
    tree.write_list(read(corpus / "ad-lines.txt"));
    tree.root.write("upload/FILE_ID.DIZ", i == 0 ? lf_text : crlf_text);
    BinaryRun run = tree.run();
    ASSERT_EQ(run.status, 0) << run.output;
    cleaned[i] = tree.root.read("upload/FILE_ID.DIZ").value_or("<none>");
  }
  EXPECT_EQ(cleaned[0], cleaned[1]);
  EXPECT_EQ(cleaned[0].find("TRANCE ILLUSION BBS"), std::string::npos) << "the ad is cut";
  ASSERT_GE(cleaned[0].size(), 2u);
  EXPECT_EQ(cleaned[0].substr(cleaned[0].size() - 2), kCrLf);
  for (std::size_t at = cleaned[0].find('\n'); at != std::string::npos;
       at = cleaned[0].find('\n', at + 1)) {
    EXPECT_TRUE(at > 0 && cleaned[0][at - 1] == '\r') << "a bare LF at byte " << at;
  }
}

// Each failure with the state that the order of the run leaves behind.
TEST(RunE2e, FailuresLeaveTheStateOfTheirStep) {
  struct Case {
    const char* what;
    std::function<void(BbsTree&)> set_up;
    std::string message;
    std::vector<std::string> work_left;
    bool search_replaced;   // upload holds the new description
    std::string log_holds;  // "", "head", "old", "record"
  } cases[] = {
      {"no list",
       [](BbsTree& t) { std::filesystem::remove(t.root.path_of("lists/quorvine.bad")); },
       "File not found",
       {"quorvine.cfg", "quorvine.lst"},
       false,
       ""},
      {"no list directory",
       [](BbsTree& t) { t.list_dir += "/none"; },
       "Path not found",
       {"quorvine.cfg", "quorvine.lst"},
       false,
       ""},
      {"spaces after the list's last line",
       [](BbsTree& t) { t.write_list(kList + "  "); },
       "Input past end of file",
       {"quorvine.cfg", "quorvine.lst"},
       false,
       ""},
      {"no log directory",
       [](BbsTree& t) { t.log_path = t.root.path_of("none/q.log"); },
       "Path not found",
       {"file_id.diz", "file_id.old", "quorvine.cfg", "quorvine.lst", "zox_id.diz"},
       false,
       ""},
      {"empty log path",
       [](BbsTree& t) { t.log_path = ""; },
       "Bad file name or number",
       {"file_id.diz", "file_id.old", "quorvine.cfg", "quorvine.lst", "zox_id.diz"},
       false,
       ""},
      {"log is the work list",
       [](BbsTree& t) { t.log_path = "QUORVINE.LST"; },
       "File already open",
       {"file_id.diz", "file_id.old", "quorvine.cfg", "quorvine.lst", "zox_id.diz"},
       false,
       ""},
      {"log path with a wildcard",
       [](BbsTree& t) { t.log_path = t.root.path_of("logs/q*.log"); },
       "Bad file name",
       {"file_id.diz", "file_id.old", "quorvine.cfg", "quorvine.lst", "zox_id.diz"},
       false,
       ""},
      {"log path on a drive",
       // A drive that no host has: no drive exists on POSIX, and Windows
       // (and wine) has no Q: unless one is mapped.
       [](BbsTree& t) { t.log_path = "Q:\\LOGS\\Q.LOG"; },
       "Device unavailable",
       {"file_id.diz", "file_id.old", "quorvine.cfg", "quorvine.lst", "zox_id.diz"},
       false,
       ""},
      {"log is a directory",
       [](BbsTree& t) { t.log_path = t.root.path_of("logs"); },
       "Path/File access error",
       {"file_id.diz", "file_id.old", "quorvine.cfg", "quorvine.lst", "zox_id.diz"},
       false,
       ""},
      {"search_dir of 90",
       [](BbsTree& t) {
         t.root.make_dir(std::string(90 - t.root.path().size() - 1, 's'));
         t.search_dir = t.root.path_of(std::string(90 - t.root.path().size() - 1, 's'));
         t.root.write(t.search_dir.substr(t.root.path().size() + 1) + "/FILE_ID.DIZ", kDiz);
       },
       "Illegal function call",
       {"quorvine.cfg", "quorvine.lst"},
       false,
       ""},
      {"target_dir of 91",
       [](BbsTree& t) {
         t.root.make_dir(std::string(91 - t.root.path().size() - 1, 't'));
         t.target_dir = t.root.path_of(std::string(91 - t.root.path().size() - 1, 't'));
       },
       "Illegal function call",
       {"file_id.diz", "file_id.old", "quorvine.cfg", "quorvine.lst", "zox_id.diz"},
       true,
       "record"},
      {"log_path of 105",
       [](BbsTree& t) {
         t.log_path = t.root.path_of(std::string(105 - t.root.path().size() - 1, 'l'));
       },
       "Illegal function call",
       {"file_id.diz", "file_id.old", "quorvine.cfg", "quorvine.lst", "zox_id.diz"},
       false,
       "head"},
      {"description of 32768 bytes",
       [](BbsTree& t) { t.root.write("upload/FILE_ID.DIZ", std::string(32768, 'x')); },
       "Illegal function call",
       {"file_id.diz", "file_id.old", "quorvine.cfg", "quorvine.lst"},
       false,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BbsTree tree;
    tree.write_list(kList);
    tree.root.write("upload/FILE_ID.DIZ", kDiz);
    c.set_up(tree);
    std::string target = tree.target_dir.substr(tree.root.path().size() + 1) + "/FILE_ID.DIZ";
    tree.root.write(target, "old target");
    tree.write_config();
    std::string upload_before = tree.root.read("upload/FILE_ID.DIZ").value_or("");
    BinaryRun run = tree.run();
    EXPECT_EQ(run.status, 255);
    EXPECT_NE(run.output.find(kCrLf + c.message + " in line 0 of module QUORVI5S at address "),
              std::string::npos)
        << run.output.substr(run.output.size() > 300 ? run.output.size() - 300 : 0);
    EXPECT_EQ(tree.root.names("work"), c.work_left);
    EXPECT_FALSE(tree.root.exists(target)) << "deleted at the start of the run";
    EXPECT_EQ(tree.root.read("upload/FILE_ID.DIZ"), c.search_replaced ? kNewDiz : upload_before);
    std::string head = kCrLf + "-- File Processed on <time> <date>" + kCrLf + "--Old DIZ" + kCrLf;
    std::string log = c.log_holds == "" ? "<none>"
                      : c.log_holds == "head"
                          ? head
                          : head + kDizInLog + kCrLf + "--New DIZ" + kCrLf + kNewDizInLog;
    const std::string log_dir = tree.root.path() + "/";
    if (c.log_holds.empty() && tree.log_path.starts_with(log_dir) &&
        !std::filesystem::is_directory(tree.log_path)) {
      EXPECT_FALSE(tree.root.exists(tree.log_path.substr(log_dir.size()))) << "a log was made";
    }
    if (c.log_holds != "head") {
      EXPECT_EQ(masked(tree.log()), log);
    } else {
      EXPECT_EQ(
          masked(
              tree.root.read(tree.log_path.substr(tree.root.path().size() + 1)).value_or("<none>")),
          log);
    }
  }
}

}  // namespace
}  // namespace quorvine
