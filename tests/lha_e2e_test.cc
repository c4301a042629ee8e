// The archive mode of the built binary on LHA archives: the real Amiga
// uploads of the corpus when it is there, and a level-2 archive Python
// writes at test time. Each rewrite is checked by Debian's lhasa.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/hook_tree.h"
#include "support/scratch_dir.h"
#include "support/zip_maker.h"

namespace quorvine {
namespace {

using test::HookTree;

// One line per member in archive order, from its header on: its path (folders
// separated by '/', in lower case) and the
// SHA-256 of its header and data as stored; then one for what follows the
// last member. Python reads the headers of levels 0, 1 and 2.
constexpr char kListing[] = R"(
import hashlib, struct, sys
d = open(sys.argv[1], 'rb').read()
p = int(sys.argv[2])
while p < len(d) and d[p] != 0:
    level = d[p + 20]
    if level == 2:
        end = p + struct.unpack_from('<H', d, p)[0]
        size = struct.unpack_from('<I', d, p + 7)[0]
        name, q, nxt = b'', p + 26, struct.unpack_from('<H', d, p + 24)[0]
    else:
        end = p + d[p] + 2
        size = struct.unpack_from('<I', d, p + 7)[0]
        name = d[p + 22:p + 22 + d[p + 21]].split(b'\0')[0]
        q, nxt = end, struct.unpack_from('<H', d, end - 2)[0] if level == 1 else 0
    while nxt:
        if d[q] in (1, 2):
            name = d[q + 1:q + nxt - 2] + (b'/' + name if d[q] == 2 else b'')
        q += nxt
        nxt = struct.unpack_from('<H', d, q - 2)[0]
    if level == 1:
        size -= q - end
    end = max(end, q)
    name = name.replace(b'\xff', b'/').replace(b'\\', b'/').replace(b'//', b'/').lower()
    print(name.hex(), hashlib.sha256(d[p:end + size]).hexdigest())
    p = end + size
print('tail', hashlib.sha256(d[p:]).hexdigest())
)";

std::vector<std::string> listing(const std::string& archive, std::size_t offset = 0) {
  const test::BinaryRun run =
      test::run_tool({"python3", "-c", kListing, archive, std::to_string(offset)});
  std::vector<std::string> lines;
  std::istringstream in(run.output);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool lhasa_present() {
  return test::run_tool({"sh", "-c", "command -v lha && command -v python3"}).status == 0;
}

// How many members `lha t` reports tested: lhasa stops quietly at a header it
// cannot read, and still exits 0.
int tested(const std::string& archive) {
  const test::BinaryRun run = test::run_tool({"lha", "t", archive});
  if (run.status != 0) return -1;
  int count = 0;
  for (std::size_t at = run.output.find("Tested"); at != std::string::npos;
       at = run.output.find("Tested", at + 1)) {
    ++count;
  }
  return count;
}

std::string lha_p(const std::string& archive, const std::string& member) {
  // `lha p` puts a banner of three lines before the member's bytes.
  const std::string out = test::run_tool({"lha", "p", archive, member}).output;
  std::size_t at = 0;
  for (int line = 0; line < 3 && at != std::string::npos; ++line) at = out.find('\n', at) + 1;
  return at == std::string::npos ? "" : out.substr(at);
}

std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string hex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (const unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

class LhaHook : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!lhasa_present()) GTEST_SKIP() << "SKIPPED: lhasa (lha) or python3 missing";
  }

  // Runs the hook on `name` in incoming/ with `ad` as the list's one line,
  // and checks the rewrite: every member tested, the description the run
  // made, every other member and what follows them byte for byte as before.
  void expect_cleaned(const std::string& name, const std::string& diz_path, const std::string& ad,
                      std::size_t offset = 0) {
    const std::string archive = tree.incoming(name);
    const std::vector<std::string> before = listing(archive, offset);
    const int members = tested(archive);
    ASSERT_GT(members, 0);
    tree.root.write("lists/quorvine.bad", ad + "\r\n");
    // An old upload stays old.
    const auto old_time = std::filesystem::file_time_type::clock::now() - std::chrono::hours(9600);
    std::filesystem::last_write_time(archive, old_time);
    const auto set_time = std::filesystem::last_write_time(archive);
    const test::BinaryRun run = tree.hook({name});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");

    EXPECT_EQ(tested(archive), members);
    EXPECT_EQ(std::filesystem::last_write_time(archive), set_time);
    const std::string cleaned = lha_p(archive, diz_path);
    EXPECT_EQ(cleaned, tree.root.read("upload/file_id.diz").value_or("<none>"));
    EXPECT_EQ(cleaned.find(ad), std::string::npos);
    const std::vector<std::string> after = listing(archive, offset);
    ASSERT_EQ(after.size(), before.size());
    int changed = 0;
    for (std::size_t i = 0; i < before.size(); ++i) {
      if (before[i] == after[i]) continue;
      ++changed;
      std::string lower = diz_path;
      for (char& c : lower) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
      EXPECT_EQ(before[i].substr(0, before[i].find(' ')), hex(lower)) << "only the description";
    }
    EXPECT_EQ(changed, 1);
  }

  HookTree tree;
};

// Levels 0 and 1, -lh5- and -lh0- descriptions, LF-only, in folders.
TEST_F(LhaHook, CleansTheRealUploads) {
  const std::filesystem::path corpus =
      std::filesystem::path(QUORVINE_SOURCE_DIR) / "../shared/corpus/arc";
  struct Case {
    const char* file;
    const char* diz;  // as lhasa names it
    const char* ad;   // a line of it taken for an ad
  };
  const Case cases[] = {
      {"Erase.lha", "file_id.diz", "Deletes a file so that"},
      {"MMULib.lha", "MMULib/Contributions/PatchWork/FILE_ID.DIZ",
       "by shred@eratosthenes.starfleet.de"},
      {"ue312amiga.lha", "orig/FILE_ID.DIZ", "MicroEMACs-Complete"},
  };
  int seen = 0;
  for (const Case& c : cases) {
    if (!std::filesystem::exists(corpus / c.file)) continue;
    SCOPED_TRACE(c.file);
    std::filesystem::copy_file(corpus / c.file, tree.incoming(c.file));
    std::filesystem::permissions(tree.incoming(c.file), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    expect_cleaned(c.file, c.diz, c.ad);
    ++seen;
  }
  if (seen == 0) GTEST_SKIP() << "SKIPPED: no LHA archive in the corpus";
}

// A level-2 archive (which no Debian tool writes) made by Python, behind a
// self-extractor's stub, with a header whose length is 256 and so begins
// with a zero byte.
constexpr char kLevel2Writer[] = R"(
import struct, sys
def crc16(b, c=0):
    for x in b:
        c ^= x
        for _ in range(8):
            c = (c >> 1) ^ 0xA001 if c & 1 else c >> 1
    return c
def member(name, data, directory=b'', pad=0):
    ext = [b'\x01' + name]
    if directory:
        ext.append(b'\x02' + directory)
    if pad:
        ext.append(b'\x3f' + b'n' * pad)  # a comment
    ext.append(b'\x00\x00\x00')
    chain = b''
    for i, e in enumerate(ext):
        chain += e + struct.pack('<H', len(ext[i + 1]) + 2 if i + 1 < len(ext) else 0)
    h = bytearray(struct.pack('<H5sIIIBBHBH', 0, b'-lh0-', len(data), len(data), 981000000,
                              0x20, 2, crc16(data), ord('U'), len(ext[0]) + 2) + chain)
    struct.pack_into('<H', h, 0, len(h))
    crc_at = len(h) - 4
    struct.pack_into('<H', h, crc_at, crc16(bytes(h)))
    return bytes(h) + data
readme = member(b'README.TXT', b'Read me first.\n')
diz = member(b'FILE_ID.DIZ', b'Super Tool v1.0\nUploaded to The Night BBS\n', b'docs\xff')
tool = member(b'TOOL.EXE', b'\x90' * 3000, b'', 211)
assert len(tool) - 3000 == 256, len(tool) - 3000
open(sys.argv[1], 'wb').write(b'MZ' + b'\x90' * 1998 + readme + diz + tool + b'\x00')
)";

TEST_F(LhaHook, CleansALevel2ArchiveBehindAStub) {
  const std::string archive = tree.incoming("tool.exe");
  const test::BinaryRun made = test::run_tool({"python3", "-c", kLevel2Writer, archive});
  ASSERT_EQ(made.status, 0) << made.errors;
  EXPECT_EQ(tested(archive), 3);
  expect_cleaned("tool.exe", "docs/FILE_ID.DIZ", test::kAdLine, 2000);
}

// FILE_ID.ANS and DESC.SDI members cleaned with FILE_ID.DIZ in the one
// rewrite, each by its kind's rule; every other member as it was.
TEST_F(LhaHook, CleansFileIdAnsAndDescSdiMembers) {
  std::string writer = kLevel2Writer;
  const std::size_t tail = writer.find("readme = member(");
  ASSERT_NE(tail, std::string::npos);
  writer = writer.substr(0, tail) + R"(
readme = member(b'README.TXT', b'Read me first.\n')
diz = member(b'FILE_ID.DIZ', b'Super Tool v1.0\n')
ans = member(b'FILE_ID.ANS', b'\x1b[1;33mTOOL\r\n\x1b[0mUploaded to The Night BBS\r\nv1.0\r\n')
sdi = member(b'DESC.SDI', b'Super Tool v1.0  Uploaded to The Night BBS')
open(sys.argv[1], 'wb').write(readme + diz + ans + sdi + b'\x00')
)";
  const std::string archive = tree.incoming("tool.lzh");
  ASSERT_EQ(test::run_tool({"python3", "-c", writer, archive}).status, 0);
  ASSERT_EQ(tested(archive), 4);
  const std::vector<std::string> before = listing(archive, 0);
  const test::BinaryRun run = tree.hook({"tool.lzh"}, {});
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.errors, "");
  EXPECT_NE(run.output.find("tool.lzh: cleaned: 2 occurrences from FILE_ID.DIZ\r\n"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(tested(archive), 4);
  EXPECT_EQ(lha_p(archive, "FILE_ID.ANS"), "\x1b[1;33mTOOL\r\n\x1b[0mv1.0\r\n");
  EXPECT_EQ(lha_p(archive, "DESC.SDI"), "Super Tool v1.0  ");
  const std::vector<std::string> after = listing(archive, 0);
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i) {
    const std::string name = before[i].substr(0, before[i].find(' '));
    if (name == hex("file_id.ans") || name == hex("desc.sdi")) continue;
    EXPECT_EQ(after[i], before[i]);
  }
}

// A file area in one call: --archive walks the folder given as the preview
// does. ZIP and LHA uploads in any case and any folder are cleaned or found
// unchanged, each with its line; what is no archive, a loose description, a
// file named like a replacement's temporary (in a folder no rewrite sweeps)
// and whatever a link leads to are passed over without a word; one banner
// and one bell for the whole call.
TEST_F(LhaHook, ArchiveWalksAFolderOfUploads) {
  test::ZipSpec with_ad;
  with_ad.entries = {{"README.TXT", "Read me.\r\n"},
                     {"FILE_ID.DIZ", std::string("Tool 1.0\r\n") + test::kAdLine + "\r\n"}};
  test::ZipSpec without_ad;
  without_ad.entries = {{"FILE_ID.DIZ", "Art pack\r\n  by nobody\r\n"}};
  for (const char* dir : {"area/sub/Deep", "area/old", "outside"}) {
    tree.root.make_dir(std::string("incoming/") + dir);
  }
  test::write_zip_infozip(tree.incoming("area/TOOL10.ZIP"), with_ad);
  test::write_zip_infozip(tree.incoming("area/sub/Deep/game.Zip"), with_ad);
  test::write_zip_infozip(tree.incoming("area/noad.zip"), without_ad);
  ASSERT_EQ(
      test::run_tool({"python3", "-c", kLevel2Writer, tree.incoming("area/sub/UTIL.LHA")}).status,
      0);
  test::write_zip_infozip(tree.incoming("outside/far.zip"), with_ad);
  tree.root.write("incoming/area/readme.txt", "not an archive\r\n");
  tree.root.write("incoming/area/sub/FILE_ID.DIZ", std::string(test::kAdLine) + "\r\n");
  std::filesystem::copy_file(tree.incoming("area/TOOL10.ZIP"),
                             tree.incoming("area/old/.quorvine-123-1.tmp"));
  std::filesystem::create_symlink("../outside/far.zip", tree.incoming("area/link.zip"));
  std::filesystem::create_directory_symlink("../../outside", tree.incoming("area/sub/linked"));
  const std::vector<std::string> untouched = {
      "area/sub/FILE_ID.DIZ", "area/old/.quorvine-123-1.tmp", "outside/far.zip", "area/noad.zip"};
  std::vector<std::string> before;
  for (const std::string& name : untouched) before.push_back(file_bytes(tree.incoming(name)));

  const test::BinaryRun run = tree.hook({"area"}, {});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.errors, "");
  for (const char* line :
       {"area/TOOL10.ZIP: cleaned: 1 occurrence from FILE_ID.DIZ\r\n",
        "area/sub/Deep/game.Zip: cleaned: 1 occurrence from FILE_ID.DIZ\r\n",
        "area/sub/UTIL.LHA: cleaned: 1 occurrence from ", "area/noad.zip: unchanged\r\n",
        "QUORVINE archives: 3 cleaned, 1 unchanged, 0 left as it is\r\n"}) {
    EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
  }
  EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\a'), 1) << run.output;
  const std::string banner = "QUORVINE cuts listed ad lines";
  const std::size_t first = run.output.find(banner);
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(run.output.find(banner, first + 1), std::string::npos) << "one banner";
  EXPECT_EQ(run.output.find("readme"), std::string::npos);
  EXPECT_EQ(run.output.find("link"), std::string::npos);
  EXPECT_EQ(lha_p(tree.incoming("area/sub/UTIL.LHA"), "docs/FILE_ID.DIZ").find(test::kAdLine),
            std::string::npos);
  for (const char* zip : {"area/TOOL10.ZIP", "area/sub/Deep/game.Zip"}) {
    const std::string cleaned =
        test::run_tool({"unzip", "-p", tree.incoming(zip), "FILE_ID.DIZ"}).output;
    EXPECT_EQ(cleaned.rfind("Tool 1.0", 0), 0u) << zip;
    EXPECT_EQ(cleaned.find(test::kAdLine), std::string::npos) << zip;
  }
  for (std::size_t i = 0; i < untouched.size(); ++i) {
    EXPECT_EQ(file_bytes(tree.incoming(untouched[i])), before[i]) << untouched[i];
  }
}

// --preview reads an LHA archive's description as the archive mode picks it,
// and names a damaged one with its reason; it writes nothing.
TEST_F(LhaHook, PreviewShowsWhatTheHookWouldClean) {
  const std::string archive = tree.incoming("tool.exe");
  ASSERT_EQ(test::run_tool({"python3", "-c", kLevel2Writer, archive}).status, 0);
  const std::string bytes = file_bytes(archive);
  tree.root.write("incoming/bad.lzh", bytes.substr(0, bytes.size() - 100));  // cut short
  test::RunOptions preview;
  preview.args = {"-C", tree.work(), "--preview", "tool.exe", "bad.lzh"};
  const test::BinaryRun run =
      test::run_binary(test::quorvine_binary(), tree.root.path_of("incoming"), preview);
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_NE(run.output.find("tool.exe: docs/FILE_ID.DIZ"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("bad.lzh\": an LHA archive left as it is: damaged LHA archive"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(file_bytes(archive), bytes);
}

// The wrappers take an LHA upload as they take a ZIP one; Envy's gets the
// cleaned description in its file.desc.
TEST_F(LhaHook, TheWrappersCleanAnLhaUpload) {
  const std::string archive = tree.incoming("TOOL10.LZH");
  tree.root.make_dir("bbs/tmp");
  for (const char* name : {"quorvine-sbbs", "quorvine-envy"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(test::run_tool({"python3", "-c", kLevel2Writer, archive}).status, 0);
    test::RunOptions run;
    run.args = {std::string(QUORVINE_SOURCE_DIR) + "/contrib/" + name};
    if (std::string(name) == "quorvine-envy") run.args.push_back("1");
    run.args.push_back(archive);
    run.environment = {
        "PATH=/usr/bin:/bin", "LANG=C", "QUORVINE=" + test::quorvine_launcher(tree.root.path()),
        "QUORVINE_WORKDIR=" + tree.work(), "ENVY_TMP=" + tree.root.path_of("bbs/tmp")};
    const test::BinaryRun ran = test::run_binary("/bin/sh", tree.root.path_of("bbs"), run);
    EXPECT_EQ(ran.status, 0);
    EXPECT_EQ(ran.errors, "");
    EXPECT_EQ(tested(archive), 3);
    EXPECT_EQ(lha_p(archive, "docs/FILE_ID.DIZ"), tree.root.read("upload/file_id.diz"));
  }
  EXPECT_EQ(tree.root.read("bbs/tmp/1/file.desc"), tree.root.read("upload/file_id.diz"));
}

// Archives this program does not clean, and LHA archives it must not touch,
// are left byte for byte as they were, each with its reason.
TEST_F(LhaHook, LeavesOtherKindsAndDamagedArchivesAsTheyAre) {
  const std::string archive = tree.incoming("tool.exe");
  ASSERT_EQ(test::run_tool({"python3", "-c", kLevel2Writer, archive}).status, 0);
  std::string damaged = file_bytes(archive);
  damaged[2000 + 30] ^= 0x20;  // in README.TXT's name: its header CRC is wrong now
  struct Case {
    const char* name;
    std::string bytes;
    const char* reason;
  };
  const Case cases[] = {
      {"a.zoo",
       std::string("ZOO 2.10 Archive.\x1A\0\0\xDC\xA7\xC4\xFD", 24) + std::string(100, '\0'),
       "a ZOO archive (QUORVINE cleans ZIP, LHA and ARJ)"},
      {"a.ace",
       std::string("\x12\x34\x31\x00\x00\x00\x90**ACE**\x14\x14", 16) + std::string(100, '\0'),
       "an ACE archive (QUORVINE cleans ZIP, LHA and ARJ)"},
      {"bad.lha", damaged.substr(2000), "damaged LHA archive"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tree.root.write("incoming/" + std::string(c.name), c.bytes);
    const test::BinaryRun run = tree.hook({c.name});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, std::string(c.name) + ": left as it is: " + c.reason + "\n");
    EXPECT_EQ(file_bytes(tree.incoming(c.name)), c.bytes);
  }
}

}  // namespace
}  // namespace quorvine
