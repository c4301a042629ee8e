#include "run/check/check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <functional>

#include "base/run_error.h"
#include "clean/ad_list.h"
#include "host/disk.h"
#include "run/check/check_list.h"
#include "run/command_steps.h"
#include "support/recording_console.h"
#include "support/scratch_dir.h"
#include "support/tree_snapshot.h"

namespace quorvine::run {
namespace {

host::SystemDisk system_disk;

std::string all_lines(const Findings& findings) {
  std::string out;
  for (const Finding& f : findings) out += finding_line(f);
  return out;
}

// The one finding of `verdict` whose text contains `says`.
::testing::AssertionResult holds(const Findings& findings, Verdict verdict,
                                 const std::string& says) {
  int found = 0;
  for (const Finding& f : findings) {
    if (f.verdict == verdict && f.text.find(says) != std::string::npos) ++found;
  }
  if (found == 1) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << found << " findings say \"" << says << "\" in:\n"
                                       << all_lines(findings);
}

int count(const Findings& findings, Verdict verdict) {
  int n = 0;
  for (const Finding& f : findings) n += f.verdict == verdict;
  return n;
}

TEST(CheckList, ACleanListIsOneOkLine) {
  // Every kind of line end reads as one.
  for (const char* list :
       {"Visit The Node BBS\r\n* 555-0199 *\r\n", "Visit The Node BBS\n* 555-0199 *\n",
        "Visit The Node BBS\n\r* 555-0199 *", "Visit The Node BBS\r* 555-0199 *\n"}) {
    Findings findings = check_list(list);
    ASSERT_EQ(findings.size(), 1u) << all_lines(findings);
    EXPECT_EQ(finding_line(findings[0]),
              "ok      the list has 2 lines and 2 fields: a run shows the total 2\n");
  }
}

TEST(CheckList, EachProblemAndNote) {
  const std::string long_a = std::string(80, 'a') + "tail one";
  const std::string long_b = std::string(80, 'a') + "tail two";
  struct Case {
    std::string list;
    Verdict verdict;
    std::string says;
  };
  const Case cases[] = {
      {"AB\r\n   ", Verdict::kProblem,
       "a run stops while counting the list: Input past end of file (the list ends in spaces"},
      {"AB\n   ", Verdict::kProblem,
       "a run stops while counting the list: Input past end of file (the list ends in spaces"},
      {std::string(40000, 'x'), Verdict::kProblem,
       "a run stops reading line 1 of the list: Illegal function call"},
      {"ABC,DEF\r\n", Verdict::kOk, "1 line and 2 fields: a run shows the total 2 (a line with"},
      {"", Verdict::kNote, "the list is empty: a run cuts nothing"},
      {"A\r\n" + long_a + "\r\n", Verdict::kNote,
       "line 2 of the list is longer than 80 bytes: only the first 80 bytes are cut"},
      {"A\r\n\r\nB\r\n\r\n", Verdict::kNote,
       "lines 2, 4 of the list are empty: each stands for a fixed word of 23 letters (a "
       "profanity), cut wherever a description holds it; delete the line unless that is meant"},
      // Repeats count as the run sees the lines: the first 80 bytes.
      {long_a + "\r\nB\r\n" + long_b + "\r\nB\r\n", Verdict::kNote,
       "lines 3, 4 of the list repeat earlier lines"},
      {"AB \r\nCD\r\n", Verdict::kNote, "line 1 of the list ends in spaces"},
      {"AB\r\n\x1A"
       "CD\r\n",
       Verdict::kNote, "byte 26 after line 1: a run reads nothing after it"},
      {"\xEF\xBB\xBF"
       "AB\r\n",
       Verdict::kNote, "the list starts with a UTF-8 byte-order mark: a run passes over it"},
      {"AB\r\n\xE2\x96\x91 Ye Olde BBS \xE2\x96\x91\r\n", Verdict::kNote,
       "line 2 of the list is UTF-8: a run cuts it as it stands and in CP437, "
       "\"\\xB0 Ye Olde BBS \\xB0\""},
      {"\xE2\x82\xAC BBS\r\nAB\r\n", Verdict::kNote,
       "line 1 of the list holds UTF-8 with characters CP437 lacks"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    EXPECT_TRUE(holds(check_list(c.list), c.verdict, c.says));
  }
}

TEST(CheckList, ManyLineNumbersAreCut) {
  std::string list;
  for (int i = 0; i < 15; ++i) list += "x \r\n";
  // Every line after the first repeats it, and all end in a space.
  EXPECT_TRUE(holds(check_list(list), Verdict::kNote,
                    "lines 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 and 5 more of the list end in spaces"));
}

// The ad lines are written over the list's own bytes: a cut long line, a
// line of NULs, short lines after them and every kind of line end must come
// out as a pass reads them.
TEST(ReadListLines, GivesTheAdLinesThePassesRead) {
  const std::string long_line = std::string(85, 'L');
  const std::string list = long_line + "\r\nA" + std::string(1, '\0') + "B\n" +
                           std::string(3, '\0') + "\n\rC\rD\r\n\r\n" + long_line + "\x1A" + "after";
  const clean::ListText text = read_list_lines(list);
  std::vector<std::string_view> got;
  for (std::size_t i = 0; i < text.lines.size(); ++i) got.push_back(text.ad_line(i));
  const std::vector<std::string_view> want = {std::string_view(long_line).substr(0, 80),
                                              "AB",
                                              clean::kEmptyLineStandIn,
                                              "C",
                                              "D",
                                              clean::kEmptyLineStandIn,
                                              std::string_view(long_line).substr(0, 80)};
  EXPECT_EQ(got, want);
  // A byte-order mark is passed; a UTF-8 line of CP437 glyphs is followed by
  // its CP437 form, each cut to 80 bytes after the conversion.
  const std::string art = std::string(40, '-') + std::string(50, '\xB0');
  std::string art_utf8 = std::string(40, '-');
  for (int i = 0; i < 50; ++i) art_utf8 += "\xE2\x96\x91";
  const clean::ListText forms = read_list_lines(
      "\xEF\xBB\xBF"
      "A\r\n\xE2\x96\x92\r\n" +
      art_utf8 + "\r\n\xE2\x82\xAC\r\nB");
  got.clear();
  for (std::size_t i = 0; i < forms.lines.size(); ++i) got.push_back(forms.ad_line(i));
  const std::vector<std::string_view> want_forms = {"A",
                                                    "\xE2\x96\x92",
                                                    "\xB1",
                                                    std::string_view(art_utf8).substr(0, 80),
                                                    std::string_view(art).substr(0, 80),
                                                    "\xE2\x82\xAC",
                                                    "B"};
  EXPECT_EQ(got, want_forms);
  // A line too long for the reader stops it, as it stops a pass.
  EXPECT_THROW(read_list_lines("A\r\n" + std::string(40000, 'x')), RunError);
}

// Facts of a tree a run can use: every directory exists and can be written,
// each one a different directory.
CheckFacts good_facts() {
  auto dir = [](std::uint64_t inode, const char* path) {
    host::PathFacts f;
    f.kind = host::Kind::kDirectory;
    f.readable = f.writable = true;
    f.identity = host::FileIdentity{1, inode};
    f.absolute = path;
    return f;
  };
  CheckFacts facts;
  facts.work_dir = dir(1, "/bbs/work");
  facts.search_dir = dir(2, "/bbs/upload");
  facts.target_dir = dir(3, "/bbs/files");
  facts.list_dir = dir(4, "/bbs/lists");
  facts.log_dir = dir(5, "/bbs/logs");
  facts.list_file = dir(6, "/bbs/lists/quorvine.bad");
  facts.list_file.kind = host::Kind::kRegular;
  facts.log_file = dir(7, "/bbs/logs/q.log");
  facts.log_file.kind = host::Kind::kRegular;
  facts.search_holds_description = true;
  facts.log_name = "q.log";
  return facts;
}

Config good_config() {
  return Config{"../upload", "../files", "../lists", "../logs/q.log", "spare"};
}

TEST(CheckEntries, AUsableConfigurationIsAllOk) {
  Findings findings = check_entries(good_config(), good_facts());
  EXPECT_EQ(count(findings, Verdict::kNote) + count(findings, Verdict::kProblem), 0)
      << all_lines(findings);
  EXPECT_TRUE(holds(findings, Verdict::kOk,
                    "search_dir \"../upload\" (the upload directory: FILE_ID.DIZ is found and "
                    "written back here): \"/bbs/upload\" exists and can be written"));
  EXPECT_TRUE(holds(findings, Verdict::kOk, "the list \"/bbs/lists/quorvine.bad\" can be read"));
  EXPECT_TRUE(holds(findings, Verdict::kOk, "\"/bbs/logs/q.log\" can be appended"));
  // Windows sysops know the step lines as commands; elsewhere the step is
  // named, and no DOS command is shown.
  EXPECT_TRUE(holds(findings, Verdict::kOk,
                    host::step_lines_are_commands()
                        ? "command line \"copy ../upload\\FILE_ID.DIZ,file_id.diz > nul\": 44 of "
                          "124 characters, 80 to spare"
                        : "the copy from search_dir: its length 44 of the 124 characters a step "
                          "may take, 80 to spare"))
      << all_lines(findings);
}

// A drive letter that names no drive here.
std::string missing_drive() {
  for (char letter = 'Z'; letter >= 'A'; --letter) {
    if (host::names_a_drive(std::string(1, letter) + ":")) return std::string(1, letter);
  }
  return "?";
}

TEST(CheckEntries, EachProblemAndNote) {
  const std::string missing = missing_drive();
  struct Case {
    std::function<void(Config&, CheckFacts&)> change;
    Verdict verdict;
    std::string says;
  };
  const Case cases[] = {
      {[](Config&, CheckFacts& f) { f.search_dir.kind = host::Kind::kMissing; }, Verdict::kProblem,
       "\"/bbs/upload\" does not exist"},
      {[](Config&, CheckFacts& f) { f.target_dir.kind = host::Kind::kRegular; }, Verdict::kProblem,
       "\"/bbs/files\" is not a directory"},
      {[](Config&, CheckFacts& f) { f.target_dir.writable = false; }, Verdict::kProblem,
       "\"/bbs/files\" cannot be written by this user"},
      {[](Config&, CheckFacts& f) { f.list_dir.readable = false; }, Verdict::kProblem,
       "\"/bbs/lists\" cannot be read by this user"},
      {[](Config&, CheckFacts& f) { f.work_dir.writable = false; }, Verdict::kProblem,
       "the work directory \"/bbs/work\" cannot be written"},
      {[](Config&, CheckFacts& f) { f.search_dir.identity = f.work_dir.identity; },
       Verdict::kProblem, "search_dir is the work directory: the run would delete the description"},
      {[](Config&, CheckFacts& f) { f.target_dir.identity = f.work_dir.identity; },
       Verdict::kProblem, "target_dir is the work directory"},
      {[](Config&, CheckFacts& f) { f.target_dir.identity = f.search_dir.identity; },
       Verdict::kNote, "target_dir is the same directory as search_dir"},
      {[](Config&, CheckFacts& f) { f.search_holds_description = false; }, Verdict::kNote,
       "search_dir holds no FILE_ID.DIZ now"},
      {[](Config& c, CheckFacts&) { c.search_dir = ""; }, Verdict::kNote,
       "search_dir is empty: the paths built from it start at the root directory"},
      // A drive letter is a problem where it names no drive: on POSIX any.
      {[&](Config& c, CheckFacts&) { c.target_dir = missing + ":\\BBS\\FILES"; }, Verdict::kProblem,
       "target_dir \"" + missing +
           ":\\BBS\\FILES\" (the second directory: FILE_ID.DIZ is deleted "
           "and written anew here) begins with a drive letter"},
      {[&](Config& c, CheckFacts&) { c.list_dir = missing + ":\\LISTS"; }, Verdict::kProblem,
       "the list's path \"" + missing +
           ":\\LISTS\\quorvine.bad\": a run stops before any description with "
           "Device unavailable"},
      {[](Config&, CheckFacts& f) { f.list_file.kind = host::Kind::kMissing; }, Verdict::kProblem,
       "does not exist: a run stops before any description with File not found"},
      {[](Config&, CheckFacts& f) {
         f.list_dir.kind = host::Kind::kMissing;
         f.list_file.kind = host::Kind::kMissing;
       },
       Verdict::kProblem,
       "cannot be found: a run stops before any description with Path not found"},
      {[](Config&, CheckFacts& f) { f.list_file.readable = false; }, Verdict::kProblem,
       "the list \"/bbs/lists/quorvine.bad\" cannot be read by this user"},
      {[](Config& c, CheckFacts& f) {
         c.log_path = "NUL";
         f.log_file.kind = host::Kind::kNullDevice;
       },
       Verdict::kOk, "log_path \"NUL\" (the processing log) is the null device: no log is kept"},
      {[](Config&, CheckFacts& f) {
         f.log_file.kind = host::Kind::kMissing;
         f.log_dir.kind = host::Kind::kMissing;
       },
       Verdict::kProblem,
       "its directory does not exist, so a run stops at its first description "
       "with Path not found"},
      {[](Config&, CheckFacts& f) { f.log_file.kind = host::Kind::kMissing; }, Verdict::kOk,
       "does not exist yet: the first description creates it"},
      {[](Config&, CheckFacts& f) { f.log_file.kind = host::Kind::kDirectory; }, Verdict::kProblem,
       "\"/bbs/logs/q.log\" is a directory, not a file"},
      {[](Config&, CheckFacts& f) { f.log_file.writable = false; }, Verdict::kProblem,
       "cannot be appended by this user"},
      {[](Config& c, CheckFacts& f) {
         c.log_path = "File_Id.Old";
         f.log_dir = f.work_dir;
         f.log_name = "File_Id.Old";
       },
       Verdict::kProblem, "names the work file \"File_Id.Old\": a run overwrites or deletes it"},
      {[](Config& c, CheckFacts&) { c.log_path = "../logs/q?.log"; }, Verdict::kProblem,
       "log_path \"../logs/q?.log\" (the processing log): a run stops at its first description "
       "with Bad file name"},
      // 90 characters: the listing fits exactly, the fetch does not.
      {[](Config& c, CheckFacts&) { c.search_dir = std::string(90, 'u'); }, Verdict::kOk,
       host::step_lines_are_commands()
           ? "123 of 124 characters, 1 to spare"
           : "the listing of search_dir: its length 123 of the 124 characters a step may take, 1 "
             "to spare"},
      {[](Config& c, CheckFacts&) { c.search_dir = std::string(90, 'u'); }, Verdict::kProblem,
       host::step_lines_are_commands()
           ? "\\FILE_ID.DIZ,file_id.diz > nul\": 125 of 124 characters: a run stops there with "
             "Illegal function call"
           : "the copy from search_dir: its length 125 of the 124 characters a step may take: a "
             "run stops there with Illegal function call"},
      {[](Config&, CheckFacts& f) {
         f.work_dir.writable = false;
         f.work_dir.writing_group = "quorvine";
       },
       Verdict::kProblem,
       "\"/bbs/work\" cannot be written by this user, so a run cannot make its work files: the "
       "group \"quorvine\" may: add this user to it (adduser USER quorvine), then start the BBS "
       "again"},
      {[](Config&, CheckFacts& f) {
         f.log_file.writable = false;
         f.log_file.writing_group = "quorvine";
         f.log_file.joined_later = true;
       },
       Verdict::kProblem,
       "cannot be appended by this user: the group \"quorvine\" may, and this user is in it, but "
       "this process was started before the user joined: start the BBS (or log in) again"},
      {[](Config&, CheckFacts& f) {
         f.work_dir_names = {"QUORVINE.LST", "file_id.old"};
       },
       Verdict::kNote,
       "the work directory \"/bbs/work\" holds \"QUORVINE.LST\", \"file_id.old\", the names of "
       "the run's work files: a run writes over them and deletes them"},
      {[](Config&, CheckFacts& f) {
         f.work_dir_names = {"FILE_ID.ZIP", "file_id.diz", "file_id"};
       },
       Verdict::kNote,
       "holds \"FILE_ID.ZIP\", \"file_id\", named like the run's work copies: a run leaves them "
       "alone"},
      // Bytes that could steer a terminal are shown as \xNN.
      {[](Config& c, CheckFacts&) { c.spare_entry = "\x1B[2J"; }, Verdict::kOk,
       "spare_entry \"\\x1B[2J\": read and never used"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    Config config = good_config();
    CheckFacts facts = good_facts();
    c.change(config, facts);
    EXPECT_TRUE(holds(check_entries(config, facts), c.verdict, c.says));
  }
}

// Set-ups that work, however unusual: no problem, whatever the notes.
TEST(CheckEntries, WorkingSetUpsHaveNoProblem) {
  struct Case {
    const char* what;
    std::function<void(Config&, CheckFacts&)> change;
  };
  const Case cases[] = {
      // The list (and the log) in the work directory, as on Windows.
      {"list_dir is the work directory",
       [](Config&, CheckFacts& f) { f.list_dir.identity = f.work_dir.identity; }},
      {"the log in the work directory",
       [](Config&, CheckFacts& f) { f.log_dir.identity = f.work_dir.identity; }},
      {"files of the sysop's in the work directory",
       [](Config&, CheckFacts& f) {
         f.work_dir_names = {"file_id.txt", "zox_id.diz"};
       }},
      {"no log yet", [](Config&, CheckFacts& f) { f.log_file.kind = host::Kind::kMissing; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Config config = good_config();
    CheckFacts facts = good_facts();
    c.change(config, facts);
    Findings findings = check_entries(config, facts);
    EXPECT_EQ(count(findings, Verdict::kProblem), 0) << all_lines(findings);
  }
}

TEST(CommandLines, AreTheLinesTheStepsBuild) {
  test::ScratchDir dir;
  dir.write("work/quorvine.cfg", "");
  dir.write("upload/FILE_ID.DIZ", "x\r\n");
  dir.make_dir("files");
  dir.make_dir("logs");
  test::CwdGuard cwd(dir.path_of("work"));
  Config config{"../upload", "../files", "../lists", "../logs/q.log", "x"};
  std::vector<std::string> built;
  CommandSteps steps(system_disk, [&](std::string_view line) { built.emplace_back(line); });
  steps.list_descriptions(config);
  steps.clear_target(config);
  steps.fetch_description(config, "FILE_ID.DIZ");
  steps.log_old_text(config);
  steps.log_new_text(config);
  steps.return_to_search(config, "FILE_ID.DIZ");
  steps.return_to_target(config, "FILE_ID.DIZ");
  EXPECT_EQ(command_lines(config), built);
}

// A real tree: the work directory, the places it names, a list and a log.
class CheckTree {
 public:
  CheckTree() {
    root.write("work/quorvine.cfg", "../upload\r\n../files\r\n../lists\r\n../logs/q.log\r\nx\r\n");
    root.write("upload/FILE_ID.DIZ", "Widget\r\n");
    root.make_dir("files");
    root.write("lists/quorvine.bad", "Visit The Node BBS\r\n");
    root.write("logs/q.log", "-- old record\r\n");
  }
  int check(std::string& output) const {
    test::CwdGuard cwd(root.path_of("work"));
    test::RecordingConsole console;
    int status = run_check(console);
    output = console.flushed();
    return status;
  }
  test::ScratchDir root;
};

bool every_line_is_a_finding(const std::string& output) {
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = output.find('\n', start);
    if (end == std::string::npos) return false;
    std::string_view line(output.data() + start, end - start);
    if (line.rfind("ok      ", 0) != 0 && line.rfind("note    ", 0) != 0 &&
        line.rfind("problem ", 0) != 0) {
      return false;
    }
    start = end + 1;
  }
  return true;
}

TEST(RunCheck, ReadsTheTreeAndChangesNothing) {
  CheckTree tree;
  auto before = test::tree_snapshot(tree.root.path());
  std::string output;
  EXPECT_EQ(tree.check(output), 0) << output;
  EXPECT_TRUE(every_line_is_a_finding(output)) << output;
  EXPECT_NE(output.find("ok      quorvine.cfg in \"" + tree.root.native_path_of("work") +
                        "\": five entries"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("ok      the list has 1 line and 1 field"), std::string::npos) << output;
  EXPECT_EQ(output.find("\nproblem"), std::string::npos);
  EXPECT_EQ(test::tree_snapshot(tree.root.path()), before);

  // Files named like work files are seen, in the work directory only.
  tree.root.write("work/File_Id.Bak", "");
  tree.root.write("work/quorvine.lst", "");
  tree.root.write("upload/zox_id.diz", "");
  EXPECT_EQ(tree.check(output), 0);
  EXPECT_NE(output.find("note    the work directory \"" + tree.root.native_path_of("work") +
                        "\" holds \"quorvine.lst\", the names"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find(" holds \"File_Id.Bak\", named like"), std::string::npos) << output;
  EXPECT_EQ(output.find("\"zox_id.diz\""), std::string::npos) << output;

  // A configuration and a list written with LF-only line ends read as well.
  tree.root.write("work/quorvine.cfg", "../upload\n../files\n../lists\n../logs/q.log\nx\n");
  tree.root.write("lists/quorvine.bad", "one\ntwo\nthree\n");
  before = test::tree_snapshot(tree.root.path());
  EXPECT_EQ(tree.check(output), 0) << output;
  EXPECT_NE(output.find("\": five entries\n"), std::string::npos) << output;
  EXPECT_NE(output.find("ok      the list has 3 lines and 3 fields"), std::string::npos) << output;
  EXPECT_EQ(output.find("\nproblem"), std::string::npos) << output;
  EXPECT_EQ(test::tree_snapshot(tree.root.path()), before);
  // So do a configuration and a list that a UTF-8 editor began with a
  // byte-order mark: both are noted.
  tree.root.write("work/quorvine.cfg",
                  "\xEF\xBB\xBF../upload\n../files\n../lists\n../logs/q.log\nx\n");
  tree.root.write("lists/quorvine.bad", "\xEF\xBB\xBFone\n");
  EXPECT_EQ(tree.check(output), 0) << output;
  EXPECT_NE(
      output.find("\": five entries\nnote    quorvine.cfg starts with a UTF-8 byte-order mark"),
      std::string::npos)
      << output;
  EXPECT_NE(output.find("note    the list starts with a UTF-8 byte-order mark"), std::string::npos)
      << output;
  EXPECT_EQ(output.find("\nproblem"), std::string::npos) << output;
}

TEST(RunCheck, WithoutAConfigurationIsAProblem) {
  CheckTree tree;
  std::remove(tree.root.path_of("work/quorvine.cfg").c_str());
  auto before = test::tree_snapshot(tree.root.path());
  std::string output;
  EXPECT_EQ(tree.check(output), 1);
  EXPECT_EQ(output, "problem quorvine.cfg in \"" + tree.root.native_path_of("work") +
                        "\": there is none, so a run stops at once with File not found\n");
  tree.root.write("work/quorvine.cfg", "a\r\nb\r\n");
  EXPECT_EQ(tree.check(output), 1);
  EXPECT_NE(output.find("a run stops reading it with Input past end of file (it holds fewer than "
                        "five entries)"),
            std::string::npos)
      << output;
}

TEST(RunCheck, AnUnreadableListIsSeenAsTheRunWouldSeeIt) {
  CheckTree tree;
  ::chmod(tree.root.path_of("lists/quorvine.bad").c_str(), 0200);
  ::chmod(tree.root.path().c_str(), 0755);
  int status = test::run_unprivileged([&] {
    std::string output;
    int result = tree.check(output);
    bool said =
        output.find("problem the list \"" + tree.root.path() +
                    "/lists/quorvine.bad\" cannot be read by this user") != std::string::npos;
    return result == 1 && said ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace quorvine::run
