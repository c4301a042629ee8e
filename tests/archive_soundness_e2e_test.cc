// The archive mode against archives and calls that try to make it lose or
// claim what it should not: a self-extractor's stub, entries that overlap, an
// archive swapped or written while it is cleaned, an archive whose place is
// one of the run's own files, and a run that could not clean the description.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <thread>

#include "host/lock.h"
#include "support/binary_run.h"
#include "support/hook_tree.h"
#include "support/scratch_dir.h"
#include "support/zip_maker.h"

namespace quorvine {
namespace {

using test::BinaryRun;
using test::HookTree;
using test::ZipMethod;
using test::ZipSpec;

const std::string kDiz =
    "Super Tool v1.0\r\nThe best tool there is.\r\nUploaded to The Night BBS\r\n";

std::string unzip_p(const std::string& archive, const std::string& entry) {
  return test::run_tool({"unzip", "-p", archive, entry}).output;
}

bool unzip_t(const std::string& archive) {
  return test::run_tool({"unzip", "-tq", archive}).status == 0;
}

std::string noise(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

ZipSpec upload() {
  ZipSpec spec;
  spec.entries = {{"README.TXT", "Read me first.\r\n"},
                  {"FILE_ID.DIZ", kDiz},
                  {"TOOL.EXE", noise(20'000, 1), ZipMethod::kStored}};
  return spec;
}

// The bytes of a fresh upload.
std::string upload_bytes(const HookTree& tree) {
  const std::string path = tree.root.path_of("made.zip");
  std::remove(path.c_str());
  test::write_zip_infozip(path, upload());
  return *tree.root.read("made.zip");
}

class ArchiveSoundness : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::zip_tools_present()) GTEST_SKIP() << "python3, zip or unzip missing";
  }
  HookTree tree;
};

TEST_F(ArchiveSoundness, ASelfExtractorKeepsEveryByteInFrontOfItsEntries) {
  // A stub as small programs have, and one that is copied in several pieces.
  for (std::size_t size : {30'000u, 2'500'000u}) {
    SCOPED_TRACE(size);
    const std::string stub = "MZ" + noise(size, 7);
    tree.root.write("incoming/tool.exe", stub + upload_bytes(tree));
    ASSERT_EQ(test::run_tool({"zip", "-qA", tree.incoming("tool.exe")}).status, 0);
    ASSERT_TRUE(unzip_t(tree.incoming("tool.exe")));

    const BinaryRun run = tree.hook({"tool.exe"}, {});
    EXPECT_EQ(run.status, 0) << run.output << run.errors;
    EXPECT_TRUE(run.output.ends_with("1 cleaned, 0 unchanged, 0 left as it is\r\n")) << run.output;
    const std::string now = *tree.root.read("incoming/tool.exe");
    EXPECT_TRUE(now.starts_with(stub)) << now.size() << " bytes";
    EXPECT_TRUE(unzip_t(tree.incoming("tool.exe")));
    const std::string cleaned = unzip_p(tree.incoming("tool.exe"), "FILE_ID.DIZ");
    EXPECT_NE(cleaned.find("Super Tool v1.0"), std::string::npos);
    EXPECT_EQ(cleaned.find(test::kAdLine), std::string::npos);
    EXPECT_TRUE(unzip_p(tree.incoming("tool.exe"), "TOOL.EXE") == noise(20'000, 1));
  }
}

// Entries that share their bytes (each one's data holds every later entry and
// one common block): copied entry by entry, a small upload would become a
// huge archive.
TEST_F(ArchiveSoundness, EntriesThatOverlapAreLeftAsTheyAre) {
  const char* script = R"(
import struct, sys, zlib
out, count, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
def local(name, crc, length):
    return struct.pack("<IHHHHHIIIHH", 0x04034b50, 20, 0, 0, 0, 0x21, crc, length, length,
                       len(name), 0) + name
def central(name, crc, length, offset):
    return struct.pack("<IHHHHHHIIIHHHHHII", 0x02014b50, 20, 20, 0, 0, 0, 0x21, crc, length,
                       length, len(name), 0, 0, 0, 0, 0, offset) + name
diz = b"Super Tool\r\nUploaded to The Night BBS\r\n"
body = local(b"FILE_ID.DIZ", zlib.crc32(diz), len(diz)) + diz
directory = central(b"FILE_ID.DIZ", zlib.crc32(diz), len(diz), 0)
tail, shared = b"K" * size, []
for i in reversed(range(count)):
    name = b"%04d.BIN" % i
    shared.insert(0, (name, zlib.crc32(tail), len(tail)))
    tail = local(name, zlib.crc32(tail), len(tail)) + tail
offset = len(body)
for name, crc, length in shared:
    directory += central(name, crc, length, offset)
    offset += 30 + len(name)
body += tail
end = struct.pack("<IHHHHIIH", 0x06054b50, 0, 0, count + 1, count + 1, len(directory), len(body), 0)
open(out, "wb").write(body + directory + end)
)";
  ASSERT_EQ(
      test::run_tool({"python3", "-c", script, tree.incoming("bomb.zip"), "200", "100000"}).status,
      0);
  const std::string before = *tree.root.read("incoming/bomb.zip");
  ASSERT_LT(before.size(), 200'000u);

  const BinaryRun run = tree.hook({"bomb.zip"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.errors, "bomb.zip: left as it is: entries overlap\n");
  EXPECT_TRUE(*tree.root.read("incoming/bomb.zip") == before);
  EXPECT_EQ(tree.log(), "");
}

// Waits until `path` exists (the run has got that far), for at most a
// minute.
bool appears(const std::string& path) {
  for (int i = 0; i < 60'000; ++i) {
    if (::access(path.c_str(), F_OK) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// A new upload moved over the name, or the file written to, while the call
// waits for the log: what stands at the name then is not what was cleaned.
TEST_F(ArchiveSoundness, AnArchiveChangedWhileItIsCleanedIsLeftAsItIs) {
  struct Case {
    const char* label;
    std::function<void(const std::string& archive)> change;
  };
  const Case cases[] = {
      {"another file moved over it",
       [this](const std::string& archive) {
         tree.root.write("incoming/new.part", "the next upload");
         ASSERT_EQ(std::rename(tree.incoming("new.part").c_str(), archive.c_str()), 0);
       }},
      {"written to",
       [](const std::string& archive) {
         const int fd = ::open(archive.c_str(), O_WRONLY | O_APPEND);
         ASSERT_GE(fd, 0);
         ASSERT_EQ(::write(fd, "more", 4), 4);
         ::close(fd);
       }},
  };
  const std::string log = tree.root.path_of("logs/quorvine.log");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string archive = tree.incoming("a.zip");
    tree.root.write("incoming/a.zip", upload_bytes(tree));
    tree.root.write("logs/quorvine.log", "");
    const int held = ::open(log.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    BinaryRun run;
    std::thread call([&] { run = tree.hook({"a.zip"}); });
    // The new description is written just before the log is locked.
    const bool waiting = appears(tree.root.path_of("work/zox_id.diz"));
    if (waiting) c.change(archive);
    const std::string changed = *tree.root.read("incoming/a.zip");
    ::close(held);
    call.join();
    ASSERT_TRUE(waiting);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.errors, "a.zip: left as it is: changed while it was being cleaned\n");
    EXPECT_TRUE(*tree.root.read("incoming/a.zip") == changed);
    EXPECT_EQ(tree.root.names("incoming"), std::vector<std::string>{"a.zip"});
  }
}

// An archive that stands where the run reads, writes or deletes its own files.
TEST_F(ArchiveSoundness, AnArchiveInThePlaceOfARunFileIsLeftAsItIs) {
  struct Case {
    const char* place;
    const char* reason;
  };
  const Case cases[] = {
      {"upload/FILE_ID.DIZ", "named like a work file of the run"},
      {"upload/file_id.Diz", "named like a work file of the run"},
      {"files/FILE_ID.DIZ", "named like a work file of the run"},
      {"work/quorvine.lst", "named like a work file of the run"},
      {"work/zox_id.diz", "named like a work file of the run"},
      {"work/File_Id.Old", "named like a work file of the run"},
      {"logs/quorvine.log", "it is the run's log"},
  };
  const std::string bytes = upload_bytes(tree);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.place);
    tree.root.write(c.place, bytes);
    const std::string path = tree.root.path_of(c.place);
    const BinaryRun run = tree.hook({path});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.errors, path + ": left as it is: " + c.reason + "\n");
    EXPECT_TRUE(tree.root.read(c.place) == bytes);
    std::filesystem::remove(path);
  }
}

// The guard looks at the file as well as the name: an upload that is a
// second link to a file the run writes or removes, and one named like the
// run's temporary files (which the sweep of a rewrite takes for a killed
// call's), are left as they are, each of them and the whole call.
TEST_F(ArchiveSoundness, AnArchiveThatIsARunFileByAnotherNameIsLeftAsItIs) {
  struct Case {
    const char* own;  // the run's file the upload is a link to, or none
    const char* upload;
    const char* reason;
  };
  const Case cases[] = {
      {"upload/FILE_ID.DIZ", "incoming/a.zip", "it is one of the run's own files"},
      {"files/file_id.diz", "incoming/a.zip", "it is one of the run's own files"},
      {"work/file_id.old", "incoming/a.zip", "it is one of the run's own files"},
      {nullptr, "incoming/.quorvine-1-1.tmp", "named like a temporary file of the run"},
      {nullptr, "incoming/.quorvine-4242-17.tmp", "named like a temporary file of the run"},
  };
  const std::string bytes = upload_bytes(tree);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.upload);
    tree.root.write(c.upload, bytes);
    if (c.own != nullptr) {
      std::filesystem::create_hard_link(tree.root.path_of(c.upload), tree.root.path_of(c.own));
    }
    tree.root.write("incoming/other.zip", bytes);
    const std::string path = tree.root.path_of(c.upload);
    const BinaryRun run = tree.hook({path, "other.zip"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.errors, path + ": left as it is: " + c.reason +
                              "\nother.zip: left as it is: another archive given is " +
                              std::string(c.reason).substr(c.reason[0] == 'i' ? 6 : 0) + "\n");
    EXPECT_TRUE(tree.root.read(c.upload) == bytes);
    EXPECT_TRUE(tree.root.read("incoming/other.zip") == bytes);
    std::filesystem::remove(path);
    if (c.own != nullptr) std::filesystem::remove(tree.root.path_of(c.own));
  }
}

// "Unchanged" is said only of a description that was cleaned: a work copy
// that cannot be written is the run's failure.
TEST_F(ArchiveSoundness, ADescriptionTheRunCouldNotCopyIsAFailure) {
  tree.root.write("incoming/a.zip", upload_bytes(tree));
  const std::string before = *tree.root.read("incoming/a.zip");
  tree.root.write("work/file_id.diz/kept", "a directory where the work copy goes");
  const BinaryRun run = tree.hook({"a.zip"});
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.output,
            "\r\nPath/File access error in line 0 of module QUORVI5S at address 2F4A:0300\r\n");
  EXPECT_TRUE(*tree.root.read("incoming/a.zip") == before);
}

// Another case variant of FILE_ID.DIZ in search_dir that cannot be removed
// (another user's, in a sticky directory) would be cleaned and logged with
// the archive's: the call fails before the run.
TEST_F(ArchiveSoundness, ACaseVariantThatCannotBeRemovedFailsTheCall) {
  if (!test::running_as_root()) GTEST_SKIP() << "needs files of two users";
  tree.root.write("incoming/a.zip", upload_bytes(tree));
  const std::string before = *tree.root.read("incoming/a.zip");
  tree.root.write("upload/FILE_ID.DIZ", "the node's own, replaced by the archive's");
  tree.root.write("upload/file_id.Diz", "another user's");
  ASSERT_EQ(::chown(tree.root.path_of("upload/FILE_ID.DIZ").c_str(), 65534, 65534), 0);
  ::chmod(tree.root.path().c_str(), 0755);
  for (const char* d : {"work", "files", "lists", "logs", "incoming"}) {
    ::chmod(tree.root.path_of(d).c_str(), 0777);
  }
  ::chmod(tree.root.path_of("upload").c_str(), 01777);
  ::chmod(tree.incoming("a.zip").c_str(), 0666);
  test::RunOptions as_user;
  as_user.unprivileged = true;
  const BinaryRun run = tree.hook({"a.zip"}, {"--quiet"}, as_user);
  EXPECT_EQ(run.status, 255) << run.errors;
  EXPECT_EQ(run.output,
            "\r\nPath/File access error in line 0 of module QUORVI5S at address 2F4A:0A10\r\n");
  EXPECT_TRUE(*tree.root.read("incoming/a.zip") == before);
  EXPECT_EQ(tree.root.read("upload/file_id.Diz"), "another user's");
  EXPECT_EQ(tree.log(), "");
}

// A log another holds is waited for no longer than QUORVINE_LOCK_WAIT: the
// archive is then left as it is with the reason (status 0 under
// --exit-zero), and the call fails without it, the archive as it was.
TEST_F(ArchiveSoundness, AHeldLogCostsAtMostTheWait) {
  tree.root.write("logs/quorvine.log", "");
  std::error_code ec;
  const host::HeldLock held = host::HeldLock::lock_file(tree.root.path_of("logs/quorvine.log"), ec);
  ASSERT_TRUE(held.held()) << ec.message();
  for (const bool exit_zero : {true, false}) {
    SCOPED_TRACE(exit_zero);
    tree.root.write("incoming/a.zip", upload_bytes(tree));
    const std::string before = *tree.root.read("incoming/a.zip");
    test::RunOptions run;
    run.environment.push_back("QUORVINE_LOCK_WAIT=1");
    std::vector<std::string> options = {"--quiet"};
    if (exit_zero) options.push_back("--exit-zero");
    const auto start = std::chrono::steady_clock::now();
    const BinaryRun call = tree.hook({"a.zip"}, options, run);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(call.status, exit_zero ? 0 : 255) << call.errors;
    if (exit_zero) {
      EXPECT_EQ(call.errors.rfind("a.zip: left as it is: Permission denied", 0), 0u) << call.errors;
    }
    EXPECT_EQ(*tree.root.read("incoming/a.zip"), before);
  }
  EXPECT_EQ(tree.log(), "");
}

// Under a file-size limit (ulimit -f, LimitFSIZE=) a write past it fails
// like a full disk instead of killing the call: the archive staged before is
// put in place, the one too large is as it was, no temporary stays; with
// --exit-zero the call goes on and ends with 0.
TEST_F(ArchiveSoundness, AFileSizeLimitIsAFullDiskNotAKill) {
  for (const bool exit_zero : {false, true}) {
    SCOPED_TRACE(exit_zero);
    std::remove(tree.incoming("small.zip").c_str());
    std::remove(tree.incoming("large.zip").c_str());
    test::write_zip_infozip(tree.incoming("small.zip"), upload());
    ZipSpec large = upload();
    large.entries.push_back({"BIG.BIN", noise(400'000, 3), ZipMethod::kStored});
    test::write_zip_infozip(tree.incoming("large.zip"), large);
    const std::string large_before = *tree.root.read("incoming/large.zip");
    test::RunOptions run;
    run.child_setup = [] {
      const struct rlimit limit = {200'000, 200'000};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    };
    std::vector<std::string> options = {"--quiet"};
    if (exit_zero) options.push_back("--exit-zero");
    const BinaryRun call = tree.hook({"small.zip", "large.zip"}, options, run);
    EXPECT_EQ(call.status, exit_zero ? 0 : 255) << call.errors;
    EXPECT_NE(
        call.errors.find(exit_zero ? "large.zip: left as it is: " : "large.zip: not rewritten: "),
        std::string::npos)
        << call.errors;
    EXPECT_EQ(unzip_p(tree.incoming("small.zip"), "FILE_ID.DIZ").find(test::kAdLine),
              std::string::npos);
    EXPECT_TRUE(unzip_t(tree.incoming("small.zip")));
    EXPECT_EQ(*tree.root.read("incoming/large.zip"), large_before);
    EXPECT_EQ(tree.root.names("incoming"), (std::vector<std::string>{"large.zip", "small.zip"}));
  }
}

// A folder whose sync fails after the rename holds the new archives all the
// same: each is said to be replaced but not forced to disk, counts as
// cleaned, and the call ends with 255 (0 with --exit-zero); none is "not
// rewritten".
TEST_F(ArchiveSoundness, AFolderNotForcedToDiskAfterTheRenameIsSaidSo) {
  if (test::emulated({"x"}).size() != 1) GTEST_SKIP() << "SKIPPED: no preload under an emulator";
  const std::string folder = std::filesystem::canonical(tree.root.path_of("incoming")).string();
  for (const bool exit_zero : {false, true}) {
    SCOPED_TRACE(exit_zero);
    for (const char* name : {"a.zip", "b.zip"}) {
      std::remove(tree.incoming(name).c_str());
      test::write_zip_infozip(tree.incoming(name), upload());
    }
    test::RunOptions run;
    run.environment.push_back(std::string("LD_PRELOAD=") + QUORVINE_HOST_FAULTS);
    run.environment.push_back("QUORVINE_TEST_FAIL_DIR_SYNC=" + folder);
    run.environment.push_back("ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0");
    std::vector<std::string> options = {"--exit-zero"};
    if (!exit_zero) options.clear();
    const BinaryRun call = tree.hook({"a.zip", "b.zip"}, options, run);
    EXPECT_EQ(call.status, exit_zero ? 0 : 255) << call.errors;
    EXPECT_EQ(call.errors,
              "a.zip: replaced, but its folder was not forced to disk: Input/output error\n"
              "b.zip: replaced, but its folder was not forced to disk: Input/output error\n");
    EXPECT_NE(call.output.find("QUORVINE archives: 2 cleaned, 0 unchanged, 0 left as it is"),
              std::string::npos)
        << call.output;
    for (const char* name : {"a.zip", "b.zip"}) {
      EXPECT_EQ(unzip_p(tree.incoming(name), "FILE_ID.DIZ").find(test::kAdLine), std::string::npos);
    }
  }
}

// A rewritten archive keeps the old one's extended attributes (its ACLs
// among them); one the new file cannot be given is said, also with --quiet,
// and the archive is cleaned all the same.
TEST_F(ArchiveSoundness, TheArchivesExtendedAttributesAreKept) {
  if (test::emulated({"x"}).size() != 1) GTEST_SKIP() << "SKIPPED: no preload under an emulator";
  const std::string archive = tree.incoming("a.zip");
  const auto attribute = [&](const char* name) {
    char value[64];
    const ssize_t got = ::getxattr(archive.c_str(), name, value, sizeof value);
    return got < 0 ? std::string("<none>") : std::string(value, static_cast<std::size_t>(got));
  };
  for (const bool failing : {false, true}) {
    SCOPED_TRACE(failing);
    std::remove(archive.c_str());
    test::write_zip_infozip(archive, upload());
    for (const char* name : {"user.note", "user.origin"}) {
      if (::setxattr(archive.c_str(), name, name, std::strlen(name), 0) != 0) {
        GTEST_SKIP() << "SKIPPED: the scratch file system keeps no user attributes";
      }
    }
    test::RunOptions run;
    run.environment.push_back(std::string("LD_PRELOAD=") + QUORVINE_HOST_FAULTS);
    run.environment.push_back("ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0");
    if (failing) run.environment.push_back("QUORVINE_TEST_FAIL_XATTR=user.origin");
    const BinaryRun call = tree.hook({"a.zip"}, {"--quiet"}, run);
    EXPECT_EQ(call.status, 0);
    EXPECT_EQ(call.errors,
              failing ? "a.zip: cleaned; extended attribute user.origin not kept: Operation not "
                        "supported\n"
                      : "");
    EXPECT_EQ(unzip_p(archive, "FILE_ID.DIZ").find(test::kAdLine), std::string::npos);
    EXPECT_EQ(attribute("user.note"), "user.note");
    EXPECT_EQ(attribute("user.origin"), failing ? "<none>" : "user.origin");
  }
}

// Laid out as the package lays it out (the run's directories 2770 and the
// configuration 0640, a group's), the hook of a member of the group cleans
// its upload, and a user outside the group can open none of what the run
// locks, the log the run made included: no outsider can hold a lock a node
// waits for.
TEST_F(ArchiveSoundness, AUserOutsideTheGroupCannotOpenWhatTheRunLocks) {
  if (!test::running_as_root()) GTEST_SKIP() << "SKIPPED: needs root to make the users";
  constexpr unsigned kGroup = 54'321;  // the BBS's group, made for the test
  constexpr unsigned kMember = 65'534;
  constexpr unsigned kOutsider = 54'322;  // a user in no group of the test
  ::chmod(tree.root.path().c_str(), 0755);
  for (const char* dir : {"work", "upload", "files", "lists", "logs"}) {
    ASSERT_EQ(::chown(tree.root.path_of(dir).c_str(), 0, kGroup), 0);
    ASSERT_EQ(::chmod(tree.root.path_of(dir).c_str(), 02770), 0);
  }
  for (const char* file : {"work/quorvine.cfg", "lists/quorvine.bad"}) {
    ASSERT_EQ(::chown(tree.root.path_of(file).c_str(), 0, kGroup), 0);
    ASSERT_EQ(::chmod(tree.root.path_of(file).c_str(), 0640), 0);
  }
  tree.root.write("incoming/a.zip", upload_bytes(tree));
  ASSERT_EQ(::chown(tree.root.path_of("incoming").c_str(), kMember, kMember), 0);
  ASSERT_EQ(::chown(tree.incoming("a.zip").c_str(), kMember, kMember), 0);

  test::RunOptions member;
  member.unprivileged = true;
  member.user = kMember;
  member.groups = {kGroup};
  const BinaryRun hook = tree.hook({"a.zip"}, {"--quiet"}, member);
  EXPECT_EQ(hook.status, 0) << hook.errors << hook.output;
  EXPECT_EQ(unzip_p(tree.incoming("a.zip"), "FILE_ID.DIZ").find(test::kAdLine), std::string::npos);
  ASSERT_TRUE(tree.root.exists("logs/quorvine.log"));

  std::vector<std::string> locked;
  for (const char* path :
       {"work", "work/quorvine.cfg", "upload", "files", "logs", "logs/quorvine.log"}) {
    locked.push_back(tree.root.path_of(path));
  }
  const int opened = test::fork_and_run([] { return test::become_user(kOutsider, {}); },
                                        [&] {
                                          int count = 0;
                                          for (const std::string& path : locked) {
                                            const int fd = ::open(path.c_str(), O_RDONLY);
                                            if (fd >= 0) {
                                              ++count;
                                              ::close(fd);
                                            }
                                          }
                                          return count;
                                        });
  EXPECT_EQ(opened, 0);
}

// A file whose folder is missing is "Path not found" to the run, and the
// reason gives the system's own words for it.
TEST_F(ArchiveSoundness, AMissingFolderIsSaidInTheSystemsWords) {
  tree.root.write("incoming/a.zip", upload_bytes(tree));
  std::filesystem::remove_all(tree.root.path_of("lists"));
  const BinaryRun run = tree.hook({"a.zip"}, {"--quiet", "--exit-zero"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.errors, "a.zip: left as it is: Path not found at 2F4A:0120: " +
                            tree.root.path_of("lists/quorvine.bad") +
                            ": No such file or directory\n");
}

}  // namespace
}  // namespace quorvine
