// The archive mode and the preview of the built binary on ARJ archives that
// Debian's arj makes at test time: each method, an archive comment, a
// self-extractor, and what must be left as it is. Each rewrite is checked
// by `arj t` and `arj e`.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/hook_tree.h"
#include "support/scratch_dir.h"
#include "support/zip_maker.h"

namespace quorvine {
namespace {

using test::HookTree;

// One line for the bytes before the main header and the main header, then
// one per member in archive order: its name and the SHA-256 of its header
// and data as stored; then one for what follows.
constexpr char kListing[] = R"(
import hashlib, struct, sys
d = open(sys.argv[1], 'rb').read()
def header(p):
    size = struct.unpack_from('<H', d, p + 2)[0]
    if size == 0:
        return p + 4, None, 0
    first = d[p + 4]
    name = d[p + 4 + first:].split(b'\0')[0]
    q = p + 4 + size + 4
    while True:
        ext = struct.unpack_from('<H', d, q)[0]
        q += 2
        if ext == 0:
            break
        q += ext + 4
    return q, name, struct.unpack_from('<I', d, p + 4 + 12)[0]
p = d.find(b'\x60\xea')
end, _, _ = header(p)
print('main', hashlib.sha256(d[:end]).hexdigest())
p = end
while True:
    end, name, size = header(p)
    if name is None:
        break
    print(name.hex(), d[p + 4 + 5], hashlib.sha256(d[p:end + size]).hexdigest())
    p = end + size
print('tail', hashlib.sha256(d[p:]).hexdigest())
)";

std::vector<std::string> listing(const std::string& archive) {
  const test::BinaryRun run = test::run_tool({"python3", "-c", kListing, archive});
  std::vector<std::string> lines;
  std::istringstream in(run.output);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool arj_present() {
  return test::run_tool({"sh", "-c", "command -v arj && command -v python3"}).status == 0;
}

// A description that every method codes, the ad line among them: its first
// lines come again 15,014 bytes on, nearly as far back as method 4 reaches.
std::string description() {
  std::string first;
  unsigned seed = 7;
  for (int i = 0; i < 290; ++i) {
    first += "Note " + std::to_string(i) + ":";
    for (int w = 0; w < 6; ++w) {
      seed = seed * 1103515245u + 12345u;
      first += " word" + std::to_string(seed >> 20 & 63);
    }
    first += "\r\n";
  }
  return first + first.substr(0, 4000) + test::kAdLine + "\r\n";
}

class ArjHook : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!arj_present()) GTEST_SKIP() << "SKIPPED: arj or python3 missing";
    tree.root.make_dir("src");
    tree.root.write("src/FILE_ID.DIZ", description());
    tree.root.write("src/README.TXT", "Read me first.\r\n");
    std::string tool;
    for (int i = 0; i < 4000; ++i) tool += static_cast<char>(i * 7 % 251);
    tree.root.write("src/TOOL.EXE", tool);
  }

  // `arj a` in src/ with `options`, making incoming/NAME.
  void make(const std::string& name, const std::vector<std::string>& options) {
    std::vector<std::string> argv = {"arj", "a", "-y"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), {tree.incoming(name), "README.TXT", "FILE_ID.DIZ", "TOOL.EXE"});
    const test::BinaryRun made = test::run_tool(argv, tree.root.path_of("src"));
    ASSERT_EQ(made.status, 0) << made.output << made.errors;
  }

  // `arj e` of the whole archive into a fresh folder: the names extracted
  // and their bytes, or nothing when arj fails.
  std::optional<std::vector<std::pair<std::string, std::string>>> extracted(
      const std::string& archive) {
    const std::string out = tree.root.path_of("out");
    std::filesystem::remove_all(out);
    std::filesystem::create_directory(out);
    if (test::run_tool({"arj", "e", "-y", archive}, out).status != 0) return std::nullopt;
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& entry : std::filesystem::directory_iterator(out)) {
      const std::string name = entry.path().filename().string();
      files.emplace_back(name, tree.root.read("out/" + name).value_or(""));
    }
    std::sort(files.begin(), files.end());
    return files;
  }

  bool tests_ok(const std::string& archive) {
    return test::run_tool({"arj", "t", "-y", archive}).status == 0;
  }

  // Runs the hook on `name` and checks the rewrite: `arj t` passes, `arj e`
  // gives the description the run made and every other member's bytes, the
  // description's member alone changed (now stored), everything else byte
  // for byte, the time and the mode kept.
  void expect_cleaned(const std::string& name) {
    const std::string archive = tree.incoming(name);
    ASSERT_TRUE(tests_ok(archive));
    const std::vector<std::string> before = listing(archive);
    const auto old_time = std::filesystem::file_time_type::clock::now() - std::chrono::hours(9600);
    std::filesystem::last_write_time(archive, old_time);
    const auto set_time = std::filesystem::last_write_time(archive);
    std::filesystem::permissions(archive, std::filesystem::perms(0640));
    const test::BinaryRun run = tree.hook({name});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");

    EXPECT_TRUE(tests_ok(archive));
    EXPECT_EQ(std::filesystem::last_write_time(archive), set_time);
    EXPECT_EQ(std::filesystem::status(archive).permissions(), std::filesystem::perms(0640));
    const std::string cleaned = tree.root.read("upload/file_id.diz").value_or("<none>");
    EXPECT_EQ(cleaned.find(test::kAdLine), std::string::npos);
    const auto files = extracted(archive);
    ASSERT_TRUE(files);
    const std::vector<std::pair<std::string, std::string>> want = {
        {"FILE_ID.DIZ", cleaned},
        {"README.TXT", tree.root.read("src/README.TXT").value()},
        {"TOOL.EXE", tree.root.read("src/TOOL.EXE").value()}};
    EXPECT_EQ(*files, want);
    // unar reads the rewritten archive as arj does.
    if (test::run_tool({"sh", "-c", "command -v unar"}).status == 0) {
      const std::string out = tree.root.path_of("unar");
      std::filesystem::remove_all(out);
      ASSERT_EQ(test::run_tool({"unar", "-q", "-D", "-o", out, archive}).status, 0);
      EXPECT_EQ(tree.root.read("unar/FILE_ID.DIZ"), cleaned);
    }
    const std::vector<std::string> after = listing(archive);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
      if (before[i].rfind("46494c455f49442e44495a ", 0) == 0) {  // FILE_ID.DIZ in hex
        EXPECT_EQ(after[i].substr(0, 25), "46494c455f49442e44495a 0 ") << "stored";
      } else {
        EXPECT_EQ(after[i], before[i]);
      }
    }
  }

  HookTree tree;
};

TEST_F(ArjHook, CleansTheDescriptionOfEachMethod) {
  for (const char* method : {"-m0", "-m1", "-m2", "-m3", "-m4"}) {
    SCOPED_TRACE(method);
    const std::string name = std::string("tool") + method + ".arj";
    make(name, {method});
    // The method asked for is the one the description has.
    ASSERT_NE(listing(tree.incoming(name)).at(2).find(std::string(" ") + method[2] + " "),
              std::string::npos);
    expect_cleaned(name);
  }
}

// The archive comment stays in the main header as it was; a
// self-extractor's program is kept byte for byte.
TEST_F(ArjHook, CleansAnArchiveWithACommentAndASelfExtractor) {
  tree.root.write("src/comment.txt", "Welcome to the archive\r\n");
  make("commented.arj", {"-zcomment.txt"});
  expect_cleaned("commented.arj");
  make("tool.exe", {"-je"});
  expect_cleaned("tool.exe");
}

// What a stored write-back would break is left byte for byte as it is,
// with its reason.
TEST_F(ArjHook, LeavesWhatItMustNotRewriteAsItIs) {
  make("secret.arj", {"-gpassword"});
  make("appended.arj", {"-m1"});
  {
    std::ofstream add(tree.incoming("appended.arj"), std::ios::binary | std::ios::app);
    add << "a recovery record";
  }
  // Volumes of 20 KiB: the tool's data is made big enough to need two.
  std::string big;
  for (int i = 0; i < 60000; ++i) big += static_cast<char>(i * 13 % 251);
  tree.root.write("src/TOOL.EXE", big);
  make("volumes.arj", {"-v20k", "-m0"});
  struct Case {
    const char* name;
    const char* reason;
  };
  const Case cases[] = {
      {"secret.arj", "encrypted"},
      {"appended.arj", "bytes after the ARJ archive's end"},
      {"volumes.arj", "a multi-volume ARJ archive"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = tree.root.read("incoming/" + std::string(c.name)).value();
    const test::BinaryRun run = tree.hook({c.name});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, std::string(c.name) + ": left as it is: " + c.reason + "\n");
    EXPECT_EQ(tree.root.read("incoming/" + std::string(c.name)).value(), bytes);
  }
}

// --preview shows the description as the archive mode would clean it, and
// writes nothing.
TEST_F(ArjHook, PreviewShowsWhatTheHookWouldClean) {
  make("tool.arj", {"-m2"});
  const std::string bytes = tree.root.read("incoming/tool.arj").value();
  test::RunOptions preview;
  preview.args = {"-C", tree.work(), "--preview", "tool.arj"};
  const test::BinaryRun run =
      test::run_binary(test::quorvine_binary(), tree.root.path_of("incoming"), preview);
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_NE(run.output.find("tool.arj: FILE_ID.DIZ"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("Note 0:"), std::string::npos) << run.output;
  EXPECT_EQ(tree.root.read("incoming/tool.arj").value(), bytes);
}

}  // namespace
}  // namespace quorvine
