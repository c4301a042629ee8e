// The archive mode of the built binary, as a BBS's upload hook runs it: real
// ZIP archives made by Info-ZIP zip and by Python's zipfile at test time, and
// the real uploads of the corpus when it is there.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <thread>

#include "support/hook_tree.h"
#include "support/scratch_dir.h"
#include "support/zip_maker.h"
#include "unpack/hand_cases.h"

namespace quorvine {
namespace {

using test::BinaryRun;
using test::HookTree;
using test::ZipEntry;
using test::ZipMethod;
using test::ZipSpec;

const std::string kDiz =
    "Super Tool v1.0\r\nThe best tool there is.\r\nUploaded to The Night BBS\r\n";
const std::string kSummaryHead = "QUORVINE archives: ";

std::string unzip_p(const std::string& archive, const std::string& entry) {
  return test::run_tool({"unzip", "-p", archive, entry}).output;
}

bool unzip_t(const std::string& archive) {
  return test::run_tool({"unzip", "-tq", archive}).status == 0;
}

// The bytes and modification time of a file.
std::string stamp(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return "<none>";
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << st.st_mtim.tv_sec << '.' << st.st_mtim.tv_nsec << ' ' << in.rdbuf();
  return text.str();
}

bool is_description_hex(const std::string& name_hex) {
  std::string name;
  for (std::size_t i = 0; i + 1 < name_hex.size(); i += 2) {
    name += static_cast<char>(std::stoi(name_hex.substr(i, 2), nullptr, 16));
  }
  std::transform(name.begin(), name.end(), name.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
  const std::size_t slash = name.find_last_of("/\\");
  return name.substr(slash == std::string::npos ? 0 : slash + 1) == "file_id.diz";
}

// Two listings that differ in the description's line alone (when at all):
// every other entry, their order and the comment are the same.
void expect_only_description_changed(const std::vector<std::string>& before,
                                     const std::vector<std::string>& after) {
  ASSERT_EQ(before.size(), after.size());
  int changed = 0;
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (before[i] == after[i]) continue;
    ++changed;
    EXPECT_TRUE(is_description_hex(before[i].substr(0, before[i].find(' ')))) << before[i];
    EXPECT_EQ(before[i].substr(0, before[i].find(' ')), after[i].substr(0, after[i].find(' ')));
  }
  EXPECT_LE(changed, 1);
}

std::string noise(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

ZipSpec upload(const std::string& diz_name = "FILE_ID.DIZ", const std::string& diz = kDiz) {
  ZipSpec spec;
  spec.entries = {{"README.TXT", "Read me first.\r\n"},
                  {diz_name, diz},
                  {"TOOL.EXE", noise(20'000, 1), ZipMethod::kStored},
                  {"docs/MANUAL.TXT", std::string(4000, 'm'), ZipMethod::kBzip2}};
  spec.comment = "\r\n  The Night BBS \xb0\xb1\xb2 +1-555-0100\r\n";
  return spec;
}

int records(const std::string& log) {
  int count = 0;
  for (std::size_t at = log.find("-- File Processed on"); at != std::string::npos;
       at = log.find("-- File Processed on", at + 1)) {
    ++count;
  }
  return count;
}

class ArchiveHook : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::zip_tools_present()) GTEST_SKIP() << "python3, zip or unzip missing";
  }
  HookTree tree;
};

TEST_F(ArchiveHook, CleansTheDescriptionAndKeepsEverythingElse) {
  for (bool infozip : {true, false}) {
    SCOPED_TRACE(infozip ? "Info-ZIP" : "Python");
    const std::string archive = tree.incoming("a.zip");
    std::remove(archive.c_str());
    infozip ? test::write_zip_infozip(archive, upload())
            : test::write_zip_python(archive, upload());
    const std::vector<std::string> before = test::zip_listing(archive);

    // Central European time, where 1996-03-31 02:30 (every entry's time)
    // never happened: the entries' dates and times must still come back.
    test::RunOptions in_cet;
    in_cet.environment = {"PATH=/usr/bin:/bin", "LANG=C", "TZ=CET-1CEST,M3.5.0,M10.5.0/3"};
    const BinaryRun run = tree.hook({"a.zip"}, {"--quiet"}, in_cet);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, "");
    const std::string cleaned = unzip_p(archive, "FILE_ID.DIZ");
    EXPECT_EQ(cleaned, tree.root.read("upload/file_id.diz"));  // the run's new description
    EXPECT_EQ(cleaned.find(test::kAdLine), std::string::npos);
    EXPECT_NE(cleaned.find("Super Tool v1.0"), std::string::npos);
    EXPECT_TRUE(unzip_t(archive));
    const std::vector<std::string> after = test::zip_listing(archive);
    expect_only_description_changed(before, after);
    ASSERT_NE(after, before);
    EXPECT_NE(after[1].find("(1996, 3, 31, 2, 30, 10)"), std::string::npos) << after[1];
  }
  EXPECT_EQ(records(tree.log()), 2);
}

// --keep-layout before --archive: the archive's member, the run's copies and
// the log carry the kept-layout text.
TEST_F(ArchiveHook, KeepLayoutKeepsTheBoxInTheArchive) {
  const std::string box = "+------------------+\r\n|  Super Tool v1.0  |\r\n" +
                          std::string(test::kAdLine) + "\r\n+------------------+\r\n";
  const std::string kept =
      "+------------------+\r\n|  Super Tool v1.0  |\r\n+------------------+\r\n";
  const std::string archive = tree.incoming("a.zip");
  test::write_zip_infozip(archive, upload("FILE_ID.DIZ", box));
  const BinaryRun run = tree.hook({"a.zip"}, {"--quiet", "--keep-layout"});
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(unzip_p(archive, "FILE_ID.DIZ"), kept);
  EXPECT_EQ(tree.root.read("upload/file_id.diz"), kept);
  EXPECT_TRUE(unzip_t(archive));
  EXPECT_NE(tree.log().find("--New DIZ\r\n" + kept), std::string::npos) << tree.log();
}

// Each record of the archive mode names the archive, as given, and the entry
// it cleaned, between its stamp line and "--Old DIZ".
TEST_F(ArchiveHook, EachLogRecordNamesTheArchiveAndTheEntry) {
  test::write_zip_infozip(tree.incoming("a.zip"), upload("docs/File_Id.Diz"));
  test::write_zip_infozip(tree.incoming("b\x1b.zip"), upload());
  const BinaryRun run = tree.hook({"a.zip", "b\x1b.zip"}, {"--quiet"});
  EXPECT_EQ(run.status, 0) << run.errors;
  const std::string log = tree.log();
  const std::regex head(
      "\r\n-- File Processed on [0-9:]{8} [0-9-]{10}\r\n--Archive ([^\r\n]*)\r\n--Old DIZ\r\n");
  std::vector<std::string> named;
  for (std::sregex_iterator it(log.begin(), log.end(), head), end; it != end; ++it) {
    named.push_back((*it)[1]);
  }
  EXPECT_EQ(named, (std::vector<std::string>{"a.zip: docs/File_Id.Diz", "b\\x1B.zip: FILE_ID.DIZ"}))
      << log;
  EXPECT_EQ(records(log), 2);
}

// PKZIP 1.x stored descriptions shrunk or imploded, which libzip does not
// read: the program decodes them itself, and writes the cleaned one deflated.
TEST_F(ArchiveHook, ShrunkAndImplodedDescriptionsAreCleaned) {
  struct Case {
    const char* label;
    std::string stream;
    int method;
  };
  for (const Case& c : {Case{"shrunk", unpack::test::shrunk_bytes(kDiz), 1},
                        Case{"imploded", unpack::test::imploded_bytes(kDiz), 6}}) {
    SCOPED_TRACE(c.label);
    ZipSpec spec = upload();
    spec.entries[1] = {.name = "FILE_ID.DIZ",
                       .bytes = c.stream,
                       .method = ZipMethod::kStored,
                       .patched_method = c.method,
                       .patched_flags = 0,
                       .decoded = kDiz};
    const std::string archive = tree.incoming("old.zip");
    std::remove(archive.c_str());
    test::write_zip_python(archive, spec);
    ASSERT_EQ(unzip_p(archive, "FILE_ID.DIZ"), kDiz);  // the stream stands for kDiz
    ASSERT_TRUE(unzip_t(archive));
    const std::vector<std::string> before = test::zip_listing(archive);

    const BinaryRun run = tree.hook({"old.zip"}, {});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(run.output.ends_with(kSummaryHead + "1 cleaned, 0 unchanged, 0 left as it is\r\n"))
        << run.output;
    const std::string cleaned = unzip_p(archive, "FILE_ID.DIZ");
    EXPECT_EQ(cleaned, tree.root.read("upload/file_id.diz"));  // the run's new description
    EXPECT_EQ(cleaned.find(test::kAdLine), std::string::npos);
    EXPECT_NE(cleaned.find("Super Tool v1.0"), std::string::npos);
    EXPECT_TRUE(unzip_t(archive));
    const std::vector<std::string> after = test::zip_listing(archive);
    expect_only_description_changed(before, after);
    EXPECT_NE(after[1].find(" 8 "), std::string::npos) << after[1];  // deflated now
  }
}

TEST_F(ArchiveHook, HostileShrunkAndImplodedDescriptionsAreLeftAsTheyAre) {
  const std::string shrunk = unpack::test::shrunk_bytes(kDiz);
  // 'x' and then each next code as it is being defined: 2 + 3 + ... bytes,
  // some 33 KB from 289 bytes.
  unpack::test::Bits bomb;
  bomb.put('x', 9);
  for (unsigned code = 257; code < 512; ++code) bomb.put(code, 9);
  struct Case {
    const char* file;
    std::string stream;
    int method;
    std::string decoded;  // its declared size and CRC
    const char* reason;
  };
  const Case cases[] = {
      {"garbage.zip", noise(300, 7), 6, kDiz, "damaged FILE_ID.DIZ"},
      {"cut.zip", shrunk.substr(0, shrunk.size() / 2), 1, kDiz, "damaged FILE_ID.DIZ"},
      {"longer.zip", shrunk, 1, kDiz + "more", "damaged FILE_ID.DIZ"},
      {"bomb.zip", bomb.bytes(), 1, std::string(100, 'y'), "damaged FILE_ID.DIZ"},
      {"huge.zip", bomb.bytes(), 1, std::string(40'000, 'x'), "32,768 bytes or more"},
      {"reduced.zip", shrunk, 2, kDiz, "compression method"},
  };
  std::vector<std::string> files;
  std::string errors;
  for (const Case& c : cases) {
    ZipSpec spec = upload();
    spec.entries[1] = {.name = "FILE_ID.DIZ",
                       .bytes = c.stream,
                       .method = ZipMethod::kStored,
                       .patched_method = c.method,
                       .patched_flags = 0,
                       .decoded = c.decoded};
    test::write_zip_python(tree.incoming(c.file), spec);
    files.push_back(c.file);
    errors += std::string(c.file) + ": left as it is: " + c.reason + "\n";
  }
  std::vector<std::string> stamps;
  for (const std::string& file : files) stamps.push_back(stamp(tree.incoming(file)));
  const BinaryRun run = tree.hook(files);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.errors, errors);
  for (std::size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(stamp(tree.incoming(files[i])), stamps[i]) << files[i];
  }
}

// --preview shows what the archive mode would make of an archive's
// description, writing nothing: the new text is what the hook then puts in.
TEST_F(ArchiveHook, PreviewShowsTheDescriptionTheHookWouldClean) {
  test::write_zip_infozip(tree.incoming("a.zip"), upload("docs/File_Id.Diz"));
  test::write_zip_python(tree.incoming("none.zip"), ZipSpec{{{"README.TXT", "x"}}, ""});
  const std::string before = stamp(tree.incoming("a.zip"));
  test::RunOptions preview;
  preview.args = {"-C", tree.work(), "--preview", "a.zip"};
  BinaryRun run = test::run_binary(test::quorvine_binary(), tree.root.path_of("incoming"), preview);
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(stamp(tree.incoming("a.zip")), before);
  EXPECT_NE(run.output.find("a.zip: docs/File_Id.Diz"), std::string::npos) << run.output;
  const std::string head = "-- new text, ";
  const std::size_t at = run.output.find(head);
  ASSERT_NE(at, std::string::npos) << run.output;
  const std::size_t size = std::stoul(run.output.substr(at + head.size()));
  const std::string shown = run.output.substr(run.output.find('\n', at) + 1, size);
  EXPECT_EQ(shown.find(test::kAdLine), std::string::npos);

  ASSERT_EQ(tree.hook({"a.zip"}).status, 0);
  EXPECT_EQ(unzip_p(tree.incoming("a.zip"), "docs/File_Id.Diz"), shown);

  preview.args = {"-C", tree.work(), "--preview", "none.zip", "a.zip"};
  run = test::run_binary(test::quorvine_binary(), tree.root.path_of("incoming"), preview);
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_NE(run.output.find("a ZIP archive left as it is: no FILE_ID.DIZ"), std::string::npos)
      << run.output;
}

TEST_F(ArchiveHook, AnUnchangedDescriptionLeavesTheArchiveByteForByte) {
  test::write_zip_infozip(tree.incoming("a.zip"), upload());
  ASSERT_EQ(tree.hook({"a.zip"}).status, 0);
  const std::string cleaned = stamp(tree.incoming("a.zip"));
  const BinaryRun again = tree.hook({"a.zip"}, {});
  EXPECT_EQ(again.status, 0);
  EXPECT_NE(again.output.find("Reading QUORVINE.CFG file"), std::string::npos);  // the screen
  // The summary is a line of its own, not one that begins with the bell.
  EXPECT_TRUE(again.output.ends_with("\a\r\n" + kSummaryHead +
                                     "0 cleaned, 1 unchanged, 0 left as it is\r\n"))
      << again.output;
  EXPECT_EQ(stamp(tree.incoming("a.zip")), cleaned);
  EXPECT_EQ(records(tree.log()), 2);
}

// An archive is rewritten only when the list cut something from its
// description: re-wrapping alone (a trailing space after the last line)
// leaves the upload's bytes, hash and time, though the run's copies and the
// log show the re-wrapped text as always. A rewritten archive keeps its
// time, its mode and (where the run may give files away) its owner and group.
TEST_F(ArchiveHook, OnlyACutRewritesTheArchiveAndItKeepsItsTimeModeAndOwner) {
  struct Case {
    std::string diz;
    bool cut;
  };
  const Case cases[] = {
      {kDiz, true},
      {"Super Tool v1.0\r\nThe best tool there is.\r\n", false},  // re-wrapped only
      {"Super Tool v1.0 Uploaded to The Night BBS!", true},       // no line end, the ad inside
      {"Plain words", false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.diz);
    const std::string name = std::to_string(n++) + ".zip";
    test::write_zip_infozip(tree.incoming(name), upload("FILE_ID.DIZ", c.diz));
    const utimbuf old_time{946'684'800, 946'684'800};  // 2000-01-01
    ASSERT_EQ(::utime(tree.incoming(name).c_str(), &old_time), 0);
    ASSERT_EQ(::chmod(tree.incoming(name).c_str(), 0640), 0);
    const bool gives_away = ::geteuid() == 0;
    if (gives_away) {
      ASSERT_EQ(::chown(tree.incoming(name).c_str(), 4321, 4322), 0);
    }
    const std::string before = stamp(tree.incoming(name));
    const std::string old_bytes = *tree.root.read("incoming/" + name);
    const BinaryRun run = tree.hook({name}, {});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_TRUE(run.output.ends_with(kSummaryHead +
                                     (c.cut ? "1 cleaned, 0 unchanged" : "0 cleaned, 1 unchanged") +
                                     ", 0 left as it is\r\n"))
        << run.output;
    EXPECT_NE(tree.root.read("upload/file_id.diz"), c.diz);  // the run's copy is re-wrapped
    struct stat st {};
    ASSERT_EQ(::stat(tree.incoming(name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 946'684'800);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (gives_away) {
      EXPECT_EQ(st.st_uid, 4321u);
      EXPECT_EQ(st.st_gid, 4322u);
    }
    if (c.cut) {
      EXPECT_NE(*tree.root.read("incoming/" + name), old_bytes);
      EXPECT_EQ(unzip_p(tree.incoming(name), "FILE_ID.DIZ"), tree.root.read("upload/file_id.diz"));
    } else {
      EXPECT_EQ(stamp(tree.incoming(name)), before);
    }
  }
  EXPECT_EQ(records(tree.log()), n);
}

// Dates after 2038, past a signed 32-bit time_t: the archive's own and the
// description entry's are kept by the rewrite.
TEST_F(ArchiveHook, DatesAfter2038AreKept) {
  ZipSpec spec = upload();
  spec.entries[1].year = 2040, spec.entries[1].month = 6, spec.entries[1].day = 1;
  spec.entries[1].hour = 12, spec.entries[1].minute = 0, spec.entries[1].second = 0;
  test::write_zip_python(tree.incoming("2040.zip"), spec);
  const std::time_t june_2040 = 2'222'121'600;  // 2040-06-01 00:00:00 UTC
  const utimbuf dated{june_2040, june_2040};
  ASSERT_EQ(::utime(tree.incoming("2040.zip").c_str(), &dated), 0);
  const std::vector<std::string> before = test::zip_listing(tree.incoming("2040.zip"));

  const BinaryRun run = tree.hook({"2040.zip"}, {});
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_TRUE(run.output.ends_with(kSummaryHead + "1 cleaned, 0 unchanged, 0 left as it is\r\n"))
      << run.output;
  const std::vector<std::string> after = test::zip_listing(tree.incoming("2040.zip"));
  ASSERT_EQ(after.size(), before.size());
  EXPECT_NE(after[1], before[1]);
  EXPECT_NE(after[1].find("(2040, 6, 1, 12, 0, 0)"), std::string::npos) << after[1];
  expect_only_description_changed(before, after);
  struct stat st {};
  ASSERT_EQ(::stat(tree.incoming("2040.zip").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, june_2040);
}

// Every copy of the description (FILE_ID.DIZ in any case, in any folder) is
// cleaned, each by a run of its own with its own log record, in the one
// rewrite; search_dir and target_dir end with the copy the entry rule takes.
TEST_F(ArchiveHook, EveryCopyOfTheDescriptionIsCleaned) {
  struct Case {
    std::vector<std::string> names;
    std::string chosen;
  };
  const Case cases[] = {
      {{"docs/file_id.diz"}, "docs/file_id.diz"},
      {{"FILE_ID.DIZ", "file_id.diz"}, "FILE_ID.DIZ"},
      {{"sub/FILE_ID.DIZ", "File_Id.Diz"}, "File_Id.Diz"},
  };
  int logged = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    ZipSpec spec = upload();
    spec.entries.erase(spec.entries.begin() + 1);
    for (const std::string& name : c.names) spec.entries.push_back({name, name + "\r\n" + kDiz});
    const std::string archive = tree.incoming("a.zip");
    std::remove(archive.c_str());
    test::write_zip_infozip(archive, spec, {"-D"});
    ASSERT_EQ(tree.hook({"a.zip"}).status, 0);
    for (const std::string& name : c.names) {
      const std::string now = unzip_p(archive, name);
      EXPECT_EQ(now.find(test::kAdLine), std::string::npos) << name;
      EXPECT_NE(now.find(name), std::string::npos) << name << " keeps its own text";
    }
    EXPECT_TRUE(unzip_t(archive));
    logged += static_cast<int>(c.names.size());
    EXPECT_EQ(records(tree.log()), logged);
    for (const char* folder : {"upload/file_id.diz", "files/file_id.diz"}) {
      const std::string text = tree.root.read(folder).value_or("");
      for (const std::string& name : c.names) {
        EXPECT_EQ(text.find(name) != std::string::npos, name == c.chosen) << folder << " " << name;
      }
    }
  }
}

TEST_F(ArchiveHook, UnusableArchivesAreLeftAsTheyAreAndTheRestGoOn) {
  tree.root.write("incoming/text.zip", "not a zip\r\n");
  test::write_zip_infozip(tree.incoming("locked.zip"), upload(), {"-P", "secret"});
  ZipSpec link = upload();
  link.entries[1].external = 0120777u << 16;
  test::write_zip_python(tree.incoming("link.zip"), link);
  test::write_zip_python(tree.incoming("none.zip"), {{{"README.TXT", "x"}}, "", false});
  test::write_zip_infozip(tree.incoming("good.zip"), upload());
  std::vector<std::string> stamps;
  for (const char* name : {"text.zip", "locked.zip", "link.zip", "none.zip"}) {
    stamps.push_back(stamp(tree.incoming(name)));
  }

  const BinaryRun run = tree.hook({"text.zip", "locked.zip", "link.zip", "none.zip", "missing.zip",
                                   "up\\ed&d.zip", "good.zip"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.errors,
            "text.zip: left as it is: not a readable ZIP archive\n"
            "locked.zip: left as it is: encrypted\n"
            "link.zip: left as it is: symlink\n"
            "none.zip: left as it is: no FILE_ID.DIZ\n"
            "missing.zip: left as it is: no such file\n"
            "up\\ed&d.zip: left as it is: no such file\n");
  int i = 0;
  for (const char* name : {"text.zip", "locked.zip", "link.zip", "none.zip"}) {
    EXPECT_EQ(stamp(tree.incoming(name)), stamps[i++]) << name;
  }
  EXPECT_EQ(unzip_p(tree.incoming("good.zip"), "FILE_ID.DIZ").find(test::kAdLine),
            std::string::npos);
  EXPECT_EQ(records(tree.log()), 1);
}

TEST_F(ArchiveHook, Zip64AndFiftyMegabyteArchives) {
  ZipSpec zip64 = upload();
  zip64.zip64 = true;
  test::write_zip_python(tree.incoming("zip64.zip"), zip64);
  ZipSpec big = upload();
  big.entries.push_back({"DATA.BIN", noise(50'000'000, 2), ZipMethod::kStored});
  test::write_zip_infozip(tree.incoming("big.zip"), big, {"-0"});
  const std::vector<std::string> before_zip64 = test::zip_listing(tree.incoming("zip64.zip"));
  const std::vector<std::string> before_big = test::zip_listing(tree.incoming("big.zip"));

  const BinaryRun run = tree.hook({"zip64.zip", "big.zip"}, {});
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.output.ends_with(kSummaryHead + "2 cleaned, 0 unchanged, 0 left as it is\r\n"));
  for (const char* name : {"zip64.zip", "big.zip"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(unzip_t(tree.incoming(name)));
    EXPECT_EQ(unzip_p(tree.incoming(name), "FILE_ID.DIZ"), tree.root.read("upload/file_id.diz"));
  }
  expect_only_description_changed(before_zip64, test::zip_listing(tree.incoming("zip64.zip")));
  expect_only_description_changed(before_big, test::zip_listing(tree.incoming("big.zip")));
}

// ZIP64 offsets past 4 GiB: the archive stands behind a stub of a little over
// 4 GiB (a hole while the fixture is made; the rewrite writes it out).
TEST_F(ArchiveHook, AnArchiveWhoseOffsetsPass4GiBIsRewritten) {
  if (test::free_bytes(tree.root.path()) < (std::uint64_t{6} << 30)) {
    GTEST_SKIP() << "SKIPPED: less than 6 GiB free";
  }
  if (!test::keeps_holes(tree.root.path())) GTEST_SKIP() << "SKIPPED: holes are not kept here";
  const std::uint64_t stub = (std::uint64_t{1} << 32) + (1 << 20);
  ZipSpec spec = upload();
  spec.hole = stub;
  test::write_zip_python(tree.incoming("big.exe"), spec);
  const std::vector<std::string> before = test::zip_listing(tree.incoming("big.exe"));
  const std::string first_entry_at =
      "import sys, zipfile\n"
      "print(min(i.header_offset for i in zipfile.ZipFile(sys.argv[1]).infolist()))\n";
  ASSERT_EQ(test::run_tool({"python3", "-c", first_entry_at, tree.incoming("big.exe")}).output,
            std::to_string(stub) + "\n");

  const BinaryRun run = tree.hook({"big.exe"}, {});
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_TRUE(run.output.ends_with(kSummaryHead + "1 cleaned, 0 unchanged, 0 left as it is\r\n"))
      << run.output;
  EXPECT_EQ(test::run_tool({"python3", "-c", first_entry_at, tree.incoming("big.exe")}).output,
            std::to_string(stub) + "\n");
  EXPECT_EQ(unzip_p(tree.incoming("big.exe"), "FILE_ID.DIZ"), tree.root.read("upload/file_id.diz"));
  expect_only_description_changed(before, test::zip_listing(tree.incoming("big.exe")));
}

TEST_F(ArchiveHook, EightNodesAtOnceEachGetTheirOwnDescriptionBack) {
  constexpr int kNodes = 8;
  for (int n = 0; n < kNodes; ++n) {
    const std::string diz = "Tool number " + std::to_string(n) + "\r\n" + test::kAdLine + "\r\n";
    test::write_zip_infozip(tree.incoming(std::to_string(n) + ".zip"), upload("FILE_ID.DIZ", diz));
  }
  std::vector<BinaryRun> runs(kNodes);
  std::vector<std::thread> nodes;
  for (int n = 0; n < kNodes; ++n) {
    nodes.emplace_back([&, n] { runs[n] = tree.hook({std::to_string(n) + ".zip"}); });
  }
  for (std::thread& node : nodes) node.join();
  for (int n = 0; n < kNodes; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(runs[n].status, 0) << runs[n].output << runs[n].errors;
    const std::string cleaned = unzip_p(tree.incoming(std::to_string(n) + ".zip"), "FILE_ID.DIZ");
    EXPECT_EQ(cleaned.rfind("Tool number " + std::to_string(n) + " ", 0), 0u) << cleaned;
    EXPECT_EQ(cleaned.find(test::kAdLine), std::string::npos);
  }
  // Eight whole records: each one's archive, old and new text are the same
  // node's.
  const std::string log = tree.log();
  EXPECT_EQ(records(log), kNodes);
  const std::regex record(
      "-- File Processed on [^\r]*\r\n--Archive (\\d).zip: FILE_ID.DIZ\r\n--Old DIZ\r\n"
      "Tool number (\\d)\r\n[^\r]*\r\n\r\n--New DIZ\r\nTool number (\\d) *\r\n");
  int whole = 0;
  for (auto it = std::sregex_iterator(log.begin(), log.end(), record); it != std::sregex_iterator();
       ++it) {
    EXPECT_EQ((*it)[1], (*it)[2]);
    EXPECT_EQ((*it)[2], (*it)[3]);
    ++whole;
  }
  EXPECT_EQ(whole, kNodes) << log;
}

// Nodes with work directories of their own share one search directory,
// where each puts its description: one node's run never takes another's.
TEST_F(ArchiveHook, NodesSharingASearchDirectoryEachGetTheirOwnDescriptionBack) {
  constexpr int kNodes = 24;
  constexpr int kArchives = 2;
  auto name = [](int n, int a) { return std::to_string(n) + "-" + std::to_string(a) + ".zip"; };
  for (int n = 0; n < kNodes; ++n) {
    const std::string node = "node" + std::to_string(n);
    tree.root.make_dir(node);
    tree.root.make_dir(node + "/files");
    tree.root.write(node + "/quorvine.cfg",
                    tree.root.path_of("upload") + "\r\n" + tree.root.path_of(node + "/files") +
                        "\r\n" + tree.root.path_of("lists") + "\r\n" +
                        tree.root.path_of("logs/quorvine.log") + "\r\nspare\r\n");
  }
  for (int n = 0; n < kNodes; ++n) {
    for (int a = 0; a < kArchives; ++a) {
      const std::string diz = "Tool " + name(n, a) + "\r\n" + test::kAdLine + "\r\n";
      test::write_zip_python(tree.incoming(name(n, a)), {{{"FILE_ID.DIZ", diz}}, "", false});
    }
  }
  std::vector<BinaryRun> runs(kNodes);
  std::vector<std::thread> nodes;
  for (int n = 0; n < kNodes; ++n) {
    nodes.emplace_back([&, n] {
      test::RunOptions options;
      options.args = {"-C", tree.root.path_of("node" + std::to_string(n)), "--quiet", "--archive"};
      for (int a = 0; a < kArchives; ++a) options.args.push_back(name(n, a));
      options.timeout_seconds = 120;
      runs[n] = test::run_binary(test::quorvine_binary(), tree.root.path_of("incoming"), options);
    });
  }
  for (std::thread& node : nodes) node.join();
  for (int n = 0; n < kNodes; ++n) {
    EXPECT_EQ(runs[n].status, 0) << n << runs[n].output << runs[n].errors;
    for (int a = 0; a < kArchives; ++a) {
      const std::string cleaned = unzip_p(tree.incoming(name(n, a)), "FILE_ID.DIZ");
      EXPECT_EQ(cleaned.rfind("Tool " + name(n, a) + " ", 0), 0u) << name(n, a) << ": " << cleaned;
    }
  }
}

// A bulk call releases the work directory between archives, and a node's
// hook that waits meanwhile goes before the bulk call's next archive. The
// bulk call is held at its first archive (its log record waits for the log's
// lock) until the hook waits; the hook's record is then the second.
TEST_F(ArchiveHook, AHookThatWaitsGoesBeforeTheNextArchiveOfABulkCall) {
  constexpr int kBulk = 30;
  test::write_zip_python(tree.incoming("bulk.zip"), upload());
  std::vector<std::string> bulk;
  for (int i = 0; i < kBulk; ++i) {
    bulk.push_back("bulk" + std::to_string(i) + ".zip");
    std::filesystem::copy_file(tree.incoming("bulk.zip"), tree.incoming(bulk.back()));
  }
  test::write_zip_python(tree.incoming("node.zip"),
                         upload("FILE_ID.DIZ", "The waiting node's upload\r\n"));
  const auto [bulk_run, node_run] = tree.bulk_call_with_node_waiting(bulk, "node.zip");
  EXPECT_EQ(node_run.status, 0) << node_run.output << node_run.errors;
  EXPECT_EQ(bulk_run.status, 0) << bulk_run.output << bulk_run.errors;
  const std::string text = tree.log();
  EXPECT_EQ(records(text), kBulk + 1);
  const std::size_t waiting = text.find("The waiting node's upload");
  ASSERT_NE(waiting, std::string::npos);
  EXPECT_EQ(records(text.substr(0, waiting)), 2) << text;
}

TEST_F(ArchiveHook, AKillDuringTheRewriteLeavesTheOldArchiveOrTheNewOne) {
  ZipSpec spec = upload();
  spec.entries.push_back({"DATA.BIN", noise(20'000'000, 3), ZipMethod::kStored});
  const std::string original = tree.root.path_of("original.zip");
  test::write_zip_infozip(original, spec, {"-0"});
  const std::string old_bytes = *tree.root.read("original.zip");
  const std::string archive = tree.incoming("a.zip");
  for (long after_ms : {3, 6, 9, 12, 15, 18, 22, 26, 30, 40, 60, 100}) {
    SCOPED_TRACE(after_ms);
    tree.root.write("incoming/a.zip", old_bytes);
    test::RunOptions kill;
    kill.kill_after_microseconds = after_ms * 1000;
    const BinaryRun run = tree.hook({"a.zip"}, {"--quiet"}, kill);
    const std::string now = *tree.root.read("incoming/a.zip");
    EXPECT_TRUE(unzip_t(archive));
    if (now != old_bytes) {
      EXPECT_EQ(unzip_p(archive, "FILE_ID.DIZ").find(test::kAdLine), std::string::npos);
    }
    if (run.signal == 0) {
      EXPECT_EQ(run.status, 0);
    }
  }
  // The next rewrite in that folder sweeps what a killed one left.
  tree.root.write("incoming/a.zip", old_bytes);
  EXPECT_EQ(tree.hook({"a.zip"}).status, 0);
  EXPECT_EQ(tree.root.names("incoming"), std::vector<std::string>{"a.zip"});
}

TEST_F(ArchiveHook, AFullDiskDuringTheRewriteIsARunFailure) {
  ZipSpec spec = upload();
  spec.entries.push_back({"DATA.BIN", noise(3'000'000, 4), ZipMethod::kStored});
  test::write_zip_infozip(tree.incoming("a.zip"), spec, {"-0"});
  test::write_zip_infozip(tree.incoming("b.zip"), upload());
  const std::string a = stamp(tree.incoming("a.zip"));
  const std::string b = stamp(tree.incoming("b.zip"));
  test::RunOptions full;
  full.child_setup = [] {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1'000'000, 1'000'000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  };
  const BinaryRun run = tree.hook({"a.zip", "b.zip"}, {"--quiet"}, full);
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.errors, "a.zip: not rewritten: File too large\n");
  EXPECT_EQ(run.output, "\r\nDisk full in line 0 of module QUORVI5S at address 2F4A:0A30\r\n");
  EXPECT_EQ(stamp(tree.incoming("a.zip")), a);
  EXPECT_EQ(stamp(tree.incoming("b.zip")), b);  // not processed
  EXPECT_EQ(tree.root.names("incoming"), (std::vector<std::string>{"a.zip", "b.zip"}));
}

TEST_F(ArchiveHook, ARunFailureEndsTheCallAndLeavesTheArchive) {
  test::write_zip_infozip(tree.incoming("a.zip"), upload());
  test::write_zip_infozip(tree.incoming("b.zip"), upload());
  const std::string a = stamp(tree.incoming("a.zip"));
  const std::string b = stamp(tree.incoming("b.zip"));
  std::filesystem::remove(tree.root.path_of("lists/quorvine.bad"));
  const BinaryRun run = tree.hook({"a.zip", "b.zip"});
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.output, "\r\nFile not found in line 0 of module QUORVI5S at address 2F4A:0120\r\n");
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(stamp(tree.incoming("a.zip")), a);
  EXPECT_EQ(stamp(tree.incoming("b.zip")), b);
}

TEST_F(ArchiveHook, ASearchDirectoryThatIsNotThereIsAFailureBeforeTheRun) {
  test::write_zip_infozip(tree.incoming("a.zip"), upload());
  const std::string a = stamp(tree.incoming("a.zip"));
  std::filesystem::remove_all(tree.root.path_of("upload"));
  const BinaryRun run = tree.hook({"a.zip"});
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.output, "\r\nPath not found in line 0 of module QUORVI5S at address 2F4A:0A10\r\n");
  EXPECT_EQ(stamp(tree.incoming("a.zip")), a);
  EXPECT_EQ(tree.log(), "");
}

// With --exit-zero the call goes on after a failed run or a failed rewrite and
// ends with 0; each archive not cleaned or found unchanged has one line on
// standard error whose reason names the failure, its path and the system's
// words; the failure reports go to standard output alone.
TEST_F(ArchiveHook, ExitZeroGoesOnAndGivesEachArchiveLeftItsLine) {
  ZipSpec big = upload();
  big.entries.push_back({"DATA.BIN", noise(3'000'000, 4), ZipMethod::kStored});
  test::write_zip_infozip(tree.incoming("big.zip"), big, {"-0"});
  test::write_zip_infozip(tree.incoming("b.zip"), upload());
  tree.root.write("incoming/text.zip", "not a zip\r\n");
  const std::string old_big = stamp(tree.incoming("big.zip"));
  test::RunOptions full;
  full.child_setup = [] {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1'000'000, 1'000'000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  };
  const BinaryRun run =
      tree.hook({"big.zip", "text.zip", "b.zip"}, {"--quiet", "--exit-zero"}, full);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.errors,
            "big.zip: left as it is: Disk full at 2F4A:0A30: " + tree.incoming("big.zip") +
                ": File too large\n"
                "text.zip: left as it is: not a readable ZIP archive\n");
  EXPECT_EQ(run.output, "\r\nDisk full in line 0 of module QUORVI5S at address 2F4A:0A30\r\n");
  EXPECT_EQ(stamp(tree.incoming("big.zip")), old_big);
  EXPECT_EQ(unzip_p(tree.incoming("b.zip"), "FILE_ID.DIZ").find(test::kAdLine), std::string::npos);

  // A run that fails for every archive; the screen's summary counts them.
  std::filesystem::remove(tree.root.path_of("lists/quorvine.bad"));
  test::write_zip_infozip(tree.incoming("c.zip"), upload());
  const std::string c = stamp(tree.incoming("c.zip"));
  const BinaryRun failing = tree.hook({"c.zip", "text.zip", "c.zip"}, {"--exit-zero"});
  EXPECT_EQ(failing.status, 0);
  const std::string reason = "c.zip: left as it is: File not found at 2F4A:0120: " +
                             tree.root.path_of("lists/quorvine.bad") +
                             ": No such file or directory\n";
  EXPECT_EQ(failing.errors,
            reason + "text.zip: left as it is: not a readable ZIP archive\n" + reason);
  EXPECT_TRUE(failing.output.ends_with(
      "\r\nFile not found in line 0 of module QUORVI5S at address 2F4A:0120\r\n" + kSummaryHead +
      "0 cleaned, 0 unchanged, 3 left as it is\r\n"))
      << failing.output;
  EXPECT_EQ(stamp(tree.incoming("c.zip")), c);

  // A configuration cut short names its file.
  tree.root.write("lists/quorvine.bad", std::string(test::kAdLine) + "\r\n");
  tree.root.write("work/quorvine.cfg", "a\r\nb\r\n");
  const BinaryRun short_config = tree.hook({"c.zip"}, {"--quiet", "--exit-zero"});
  EXPECT_EQ(short_config.status, 0);
  EXPECT_EQ(short_config.errors.rfind("c.zip: left as it is: Input past end of file at 2F4A:", 0),
            0u)
      << short_config.errors;
  EXPECT_TRUE(short_config.errors.ends_with(": " + tree.root.path_of("work/quorvine.cfg") + "\n"))
      << short_config.errors;

  // A work directory that is not there: every archive is left, status 0.
  test::RunOptions missing;
  missing.args = {"-C", tree.root.path_of("nowhere"), "--exit-zero", "--archive", "c.zip", "d.zip"};
  const BinaryRun nowhere =
      test::run_binary(test::quorvine_binary(), tree.root.path_of("incoming"), missing);
  EXPECT_EQ(nowhere.status, 0);
  const std::string cannot =
      ": left as it is: -C " + tree.root.path_of("nowhere") + ": No such file or directory\n";
  EXPECT_EQ(nowhere.errors, "c.zip" + cannot + "d.zip" + cannot);
  EXPECT_EQ(stamp(tree.incoming("c.zip")), c);
}

// A work directory the board's user cannot write: the reason says which file
// and what the system refused, though the report is the run's old one.
TEST_F(ArchiveHook, AWorkDirectoryThatCannotBeWrittenIsNamedWithTheCause) {
  test::write_zip_infozip(tree.incoming("a.zip"), upload());
  const std::string a = stamp(tree.incoming("a.zip"));
  for (const char* d : {"", "upload", "files", "lists", "logs", "incoming"}) {
    ::chmod(tree.root.path_of(d).c_str(), 0777);
  }
  ::chmod(tree.root.path_of("incoming/a.zip").c_str(), 0666);
  ::chmod(tree.work().c_str(), 0555);  // also for its owner when the suite is not root
  test::RunOptions as_board;
  as_board.unprivileged = true;
  const BinaryRun run = tree.hook({"a.zip"}, {"--quiet", "--exit-zero"}, as_board);
  ::chmod(tree.work().c_str(), 0755);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.errors, "a.zip: left as it is: File not found at 2F4A:01A0: " +
                            tree.root.path_of("work/quorvine.lst") +
                            ": not written: Permission denied\n");
  EXPECT_EQ(stamp(tree.incoming("a.zip")), a);
}

// An archive whose folder the board's user cannot write is not rewritten,
// and the reason names the folder, not the archive.
TEST_F(ArchiveHook, AFolderThatCannotBeWrittenIsNamedAsTheCause) {
  test::write_zip_infozip(tree.incoming("a.zip"), upload());
  const std::string a = stamp(tree.incoming("a.zip"));
  for (const char* d : {"", "work", "upload", "files", "lists", "logs"}) {
    ::chmod(tree.root.path_of(d).c_str(), 0777);
  }
  ::chmod(tree.incoming("a.zip").c_str(), 0666);
  ::chmod(tree.root.path_of("incoming").c_str(), 0555);
  test::RunOptions as_board;
  as_board.unprivileged = true;
  const BinaryRun run = tree.hook({"a.zip"}, {"--quiet", "--exit-zero"}, as_board);
  ::chmod(tree.root.path_of("incoming").c_str(), 0755);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.errors, "a.zip: left as it is: Path/File access error at 2F4A:0A30: " +
                            tree.root.path_of("incoming") +
                            ": the folder cannot be written: Permission denied\n");
  EXPECT_EQ(stamp(tree.incoming("a.zip")), a);
}

// The run deletes only its own work files: an archive in the work directory
// named file_id.*, or a file of the sysop's named so, stays. An archive that
// stands where the runs write their work files (every run would write over
// it) keeps the whole call from running.
TEST_F(ArchiveHook, TheRunDeletesOnlyWhatItMade) {
  test::write_zip_infozip(tree.root.path_of("work/file_id.zip"),
                          upload("FILE_ID.DIZ", "Super Tool v1.0\r\n"));
  test::write_zip_infozip(tree.root.path_of("work/FILE_ID.ZIP"), upload());
  test::write_zip_infozip(tree.root.path_of("work/FILE_ID.OLD"), upload());
  test::write_zip_infozip(tree.root.path_of("upload/File_Id.Diz"), upload());
  tree.root.write("work/file_id.bak", "the sysop's\r\n");
  std::vector<std::string> before;
  for (const char* name :
       {"work/file_id.zip", "work/FILE_ID.ZIP", "work/FILE_ID.OLD", "upload/File_Id.Diz"}) {
    before.push_back(stamp(tree.root.path_of(name)));
  }
  for (const char* in_way : {"../work/FILE_ID.OLD", "../upload/File_Id.Diz"}) {
    SCOPED_TRACE(in_way);
    const BinaryRun refused = tree.hook({"../work/file_id.zip", in_way}, {});
    EXPECT_EQ(refused.status, 0);
    EXPECT_EQ(refused.errors,
              "../work/file_id.zip: left as it is: another archive given is named "
              "like a work file of the run\n" +
                  std::string(in_way) + ": left as it is: named like a work file of the run\n");
    int i = 0;
    for (const char* name :
         {"work/file_id.zip", "work/FILE_ID.ZIP", "work/FILE_ID.OLD", "upload/File_Id.Diz"}) {
      EXPECT_EQ(stamp(tree.root.path_of(name)), before[i++]) << name;
    }
  }
  EXPECT_EQ(tree.log(), "");

  std::filesystem::remove(tree.root.path_of("work/FILE_ID.OLD"));
  const BinaryRun run = tree.hook({"../work/file_id.zip", "../work/FILE_ID.ZIP"}, {});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.errors, "");
  EXPECT_TRUE(run.output.ends_with(kSummaryHead + "1 cleaned, 1 unchanged, 0 left as it is\r\n"))
      << run.output;
  EXPECT_EQ(stamp(tree.root.path_of("work/file_id.zip")), before[0]);
  EXPECT_EQ(unzip_p(tree.root.path_of("work/FILE_ID.ZIP"), "FILE_ID.DIZ").find(test::kAdLine),
            std::string::npos);
  EXPECT_EQ(tree.root.read("work/file_id.bak"), "the sysop's\r\n");
}

TEST_F(ArchiveHook, RealUploadsInOneCall) {
  namespace fs = std::filesystem;
  const fs::path corpus = fs::path(QUORVINE_SOURCE_DIR) / ".." / "shared" / "corpus" / "zip";
  std::error_code ec;
  if (!fs::is_directory(corpus, ec)) GTEST_SKIP() << "no corpus at " << corpus;
  std::vector<std::string> names;
  std::vector<std::vector<std::string>> before;
  for (const fs::directory_entry& e : fs::directory_iterator(corpus)) {
    const std::string name = e.path().filename().string();
    if (name.size() < 4 ||
        (name.substr(name.size() - 4) != ".zip" && name.substr(name.size() - 4) != ".ZIP")) {
      continue;
    }
    fs::copy_file(e.path(), tree.incoming(name));
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) before.push_back(test::zip_listing(tree.incoming(name)));
  const BinaryRun run = tree.hook(names);
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(records(tree.log()), static_cast<int>(names.size()));
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_TRUE(unzip_t(tree.incoming(names[i])));
    expect_only_description_changed(before[i], test::zip_listing(tree.incoming(names[i])));
  }
}

// The archive comment of the ZIP file `bytes`, and where its end record
// starts.
struct EndRecord {
  std::size_t at = std::string::npos;
  std::string comment;
};
EndRecord end_record_of(const std::string& bytes) {
  EndRecord end;
  end.at = bytes.rfind("PK\x05\x06");
  if (end.at == std::string::npos || end.at + 22 > bytes.size()) return end;
  const std::size_t length =
      static_cast<unsigned char>(bytes[end.at + 20]) |
      static_cast<std::size_t>(static_cast<unsigned char>(bytes[end.at + 21])) << 8;
  end.comment = bytes.substr(end.at + 22, length);
  return end;
}

std::vector<std::string> comment_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The board lines of the corpus's comments, listed whole (a boxed line with
// its borders): each comes out of its comment and everything else stays,
// the entries' stored bytes untouched.
TEST_F(ArchiveHook, CutsTheBoardLinesOfRealArchiveComments) {
  namespace fs = std::filesystem;
  const fs::path corpus = fs::path(QUORVINE_SOURCE_DIR) / ".." / "shared" / "corpus" / "zip";
  std::error_code ec;
  if (!fs::is_directory(corpus, ec)) GTEST_SKIP() << "SKIPPED: no corpus at " << corpus;
  struct Case {
    const char* file;
    std::vector<std::string> board;  // the lines listed
  };
  const std::vector<Case> cases = {
      {"0204T2B1.ZIP",
       {" Metropoli BBS", " =============", " Modem ...... (09)6214233 (+358-9-6214233)",
        " Sysop ...... Teppo Oranne (teppo@mpoli.fi)"}},
      {"bbs2html.zip",
       {"         IFDC FileGate Project Archive (c) 1994-2013",
        "  |    The Positronium Repository                   FIDONet 1:393/68   |"}},
      {"mfd12.zip",
       {"         IFDC FileGate Project Archive (c) 1994-2004",
        "        Distributed by The IFDC FileGate Project (sm)"}},
      {"scrmt321.zip",
       {"  THA FiLe WeNT THrU",
        "  Just Cawl -=> CawL +31 - [0]43 - 638243 <=-  4 aLL Ya HoUZe WarEz"}},
      {"sigpro2d.zip", {"                        Slovak Antivirus Center BBS"}},
      // The whole comment listed: it becomes empty.
      {"tscmd26.zip", {"FTP archives http://garbo.uwasa.fi/ University of Vaasa, Finland"}},
  };
  std::string list = std::string(test::kAdLine) + "\r\n";
  std::vector<std::string> names;
  std::vector<std::string> board;  // every line listed, one list for the call
  for (const Case& c : cases) {
    if (!fs::exists(corpus / c.file)) GTEST_SKIP() << "SKIPPED: " << c.file << " missing";
    fs::copy_file(corpus / c.file, tree.incoming(c.file));
    for (const std::string& line : c.board) {
      list += line + "\r\n";
      board.push_back(line);
    }
    names.push_back(c.file);
  }
  tree.root.write("lists/quorvine.bad", list);
  std::vector<std::string> before;
  for (const Case& c : cases) before.push_back(*tree.root.read(std::string("incoming/") + c.file));

  const BinaryRun run = tree.hook(names, {});
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.errors, "");
  EXPECT_NE(
      run.output.find("0204T2B1.ZIP: cleaned: 0 occurrences from FILE_ID.DIZ, comment cut\r\n"),
      std::string::npos)
      << run.output;
  EXPECT_TRUE(run.output.ends_with(kSummaryHead + "6 cleaned, 0 unchanged, 0 left as it is\r\n"))
      << run.output;
  const std::string log = tree.log();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].file);
    const std::string path = tree.incoming(cases[i].file);
    EXPECT_TRUE(unzip_t(path));
    const EndRecord old_end = end_record_of(before[i]);
    const std::string after = *tree.root.read(std::string("incoming/") + cases[i].file);
    const EndRecord new_end = end_record_of(after);
    // Only the comment changed: every byte before the end record is kept.
    ASSERT_EQ(new_end.at, old_end.at);
    EXPECT_EQ(after.substr(0, new_end.at), before[i].substr(0, old_end.at));
    // unzip shows every line but the listed ones, in order.
    std::vector<std::string> shown = comment_lines(test::run_tool({"unzip", "-z", path}).output);
    ASSERT_FALSE(shown.empty());
    shown.erase(shown.begin());  // "Archive:  NAME"
    std::vector<std::string> kept;
    for (const std::string& line : comment_lines(old_end.comment)) {
      if (std::find(board.begin(), board.end(), line) == board.end() &&
          line.find_first_not_of(' ') != std::string::npos) {
        kept.push_back(line);
      }
    }
    std::vector<std::string> shown_text;
    for (const std::string& line : shown) {
      if (line.find_first_not_of(' ') != std::string::npos) shown_text.push_back(line);
    }
    EXPECT_EQ(shown_text, kept);
    if (kept.empty()) {
      EXPECT_EQ(new_end.comment, "");
    }
    EXPECT_NE(log.find(std::string("--Archive ") + cases[i].file + ": (comment)\r\n--Old DIZ"),
              std::string::npos);
  }
}

// An archive without FILE_ID.DIZ has its comment cut alone; --keep-comments
// leaves every comment as it is, and the archive with it.
TEST_F(ArchiveHook, CutsACommentWithoutADescriptionUnlessCommentsAreKept) {
  ZipSpec spec = upload();
  spec.entries.erase(spec.entries.begin() + 1);  // no FILE_ID.DIZ
  spec.comment = "\r\n  Uploaded to The Night BBS\r\n\r\n  Enjoy!\r\n";
  test::write_zip_python(tree.incoming("a.zip"), spec);
  test::write_zip_python(tree.incoming("b.zip"), upload());
  // A self-extractor: its program in front, its offsets made to allow for it.
  tree.root.write("incoming/c.exe", std::string("MZ\x90 a self-extractor's stub\x1a") +
                                        *tree.root.read("incoming/a.zip"));
  ASSERT_EQ(test::run_tool({"zip", "-qA", "c.exe"}, tree.root.path_of("incoming")).status, 0);
  const std::string c = *tree.root.read("incoming/c.exe");
  const std::string a = *tree.root.read("incoming/a.zip");
  const std::string b = *tree.root.read("incoming/b.zip");

  const BinaryRun kept = tree.hook({"a.zip", "b.zip"}, {"--quiet", "--keep-comments"});
  EXPECT_EQ(kept.status, 0);
  EXPECT_EQ(kept.errors, "a.zip: left as it is: no FILE_ID.DIZ\n");
  EXPECT_EQ(*tree.root.read("incoming/a.zip"), a);
  EXPECT_EQ(end_record_of(*tree.root.read("incoming/b.zip")).comment, upload().comment);

  // The description and the comment cut in one rewrite.
  ZipSpec both = upload();
  both.comment = "\r\n  Uploaded to The Night BBS\r\n  Enjoy!\r\n";
  test::write_zip_python(tree.incoming("b.zip"), both);
  std::vector<std::string> listed = test::zip_listing(tree.incoming("b.zip"));
  const BinaryRun run = tree.hook({"a.zip", "b.zip", "c.exe"}, {});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.errors, "");
  EXPECT_NE(run.output.find("a.zip: cleaned: comment cut\r\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("b.zip: cleaned: 1 occurrence from FILE_ID.DIZ, comment cut\r\n"),
            std::string::npos)
      << run.output;
  const std::string after = *tree.root.read("incoming/a.zip");
  EXPECT_EQ(end_record_of(after).comment, "  Enjoy!\r\n");
  EXPECT_EQ(after.substr(0, end_record_of(after).at), a.substr(0, end_record_of(a).at));
  EXPECT_TRUE(unzip_t(tree.incoming("a.zip")));
  EXPECT_NE(tree.log().find("--Archive a.zip: (comment)"), std::string::npos);
  EXPECT_NE(run.output.find("c.exe: cleaned: comment cut\r\n"), std::string::npos) << run.output;
  const std::string sfx = *tree.root.read("incoming/c.exe");
  EXPECT_EQ(end_record_of(sfx).comment, "  Enjoy!\r\n");
  EXPECT_EQ(sfx.substr(0, end_record_of(sfx).at), c.substr(0, end_record_of(c).at));
  EXPECT_TRUE(unzip_t(tree.incoming("c.exe")));
  EXPECT_NE(tree.log().find("--Archive b.zip: (comment)"), std::string::npos);
  EXPECT_TRUE(unzip_t(tree.incoming("b.zip")));
  EXPECT_EQ(end_record_of(*tree.root.read("incoming/b.zip")).comment, "  Enjoy!\r\n");
  std::vector<std::string> now = test::zip_listing(tree.incoming("b.zip"));
  listed.pop_back();  // the comment's line
  now.pop_back();
  expect_only_description_changed(listed, now);
  EXPECT_NE(*tree.root.read("incoming/b.zip"), b);
}

// FILE_ID.ANS by rows of its screen and DESC.SDI by the keep-layout rule,
// cut in memory in the one rewrite with FILE_ID.DIZ; a FILE_ID.ANS the row
// rule refuses keeps its bytes while the rest is cleaned; the run's
// directories see FILE_ID.DIZ alone.
TEST_F(ArchiveHook, CleansFileIdAnsAndDescSdiInTheArchive) {
  const std::string ad = test::kAdLine;
  const std::string ans = "\x1b[1;33mSUPER TOOL\r\n\x1b[0;36m" + ad + "\x1b[44m\r\nv1.0\r\n";
  const std::string moves = ad + "\x1b[1A\r\nv1.0\r\n";
  ZipSpec all = upload();
  all.entries.push_back({"FILE_ID.ANS", ans});
  all.entries.push_back({"DESC.SDI", "Super Tool v1.0    " + ad + "\x1a"});
  test::write_zip_python(tree.incoming("all.zip"), all);
  ZipSpec refused = upload();
  refused.entries.push_back({"FILE_ID.ANS", moves});
  test::write_zip_python(tree.incoming("refused.zip"), refused);
  ZipSpec sdi_only;
  sdi_only.entries = {{"TOOL.EXE", noise(2000, 3)}, {"DESC.SDI", "Tool " + ad + "\r\n"}};
  test::write_zip_python(tree.incoming("sdi.zip"), sdi_only);
  const std::vector<std::string> before = test::zip_listing(tree.incoming("all.zip"));

  const BinaryRun run = tree.hook({"all.zip", "refused.zip", "sdi.zip"}, {});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.errors,
            "refused.zip: FILE_ID.ANS left as it is: its ANSI layout moves the cursor\n");
  EXPECT_NE(run.output.find("all.zip: cleaned: 3 occurrences from FILE_ID.DIZ\r\n"),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("refused.zip: cleaned: 1 occurrence from FILE_ID.DIZ\r\n"),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("sdi.zip: cleaned: 1 occurrence from DESC.SDI\r\n"), std::string::npos)
      << run.output;
  const std::string all_zip = tree.incoming("all.zip");
  EXPECT_TRUE(unzip_t(all_zip));
  EXPECT_EQ(unzip_p(all_zip, "FILE_ID.ANS"), "\x1b[1;33mSUPER TOOL\r\n\x1b[0;36;44mv1.0\r\n");
  EXPECT_EQ(unzip_p(all_zip, "DESC.SDI"), "Super Tool v1.0    \x1a");
  EXPECT_EQ(unzip_p(all_zip, "FILE_ID.DIZ").find(ad), std::string::npos);
  // Every other entry as it was.
  const std::vector<std::string> after = test::zip_listing(all_zip);
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i) {
    const std::string name = before[i].substr(0, before[i].find(' '));
    if (name.find("46494c455f49442e") == 0 || name.find("444553432e534449") == 0) continue;
    EXPECT_EQ(after[i], before[i]);
  }
  EXPECT_EQ(unzip_p(tree.incoming("refused.zip"), "FILE_ID.ANS"), moves);
  EXPECT_EQ(unzip_p(tree.incoming("sdi.zip"), "DESC.SDI"), "Tool \r\n");
  const std::string log = tree.log();
  for (const char* record :
       {"--Archive all.zip: FILE_ID.ANS\r\n", "--Archive all.zip: DESC.SDI\r\n",
        "--Archive sdi.zip: DESC.SDI\r\n"}) {
    EXPECT_NE(log.find(record), std::string::npos) << record;
  }
  EXPECT_EQ(log.find("--Archive refused.zip: FILE_ID.ANS"), std::string::npos);
  for (const char* dir : {"upload", "files"}) {
    for (const char* name : {"FILE_ID.ANS", "DESC.SDI", "file_id.ans", "desc.sdi"}) {
      EXPECT_FALSE(tree.root.read(std::string(dir) + "/" + name)) << dir << "/" << name;
    }
  }
}

}  // namespace
}  // namespace quorvine
