// The archive mode and the preview of the built binary on ARJ archives that
// Debian's arj makes at test time: each method, an archive comment, a
// self-extractor, and what must be left as it is. Each rewrite is checked
// by `arj t` and `arj e`.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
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

// The archive comment's listed lines are cut in the rewrite that cleans the
// description; --keep-comments keeps the comment as it is.
TEST_F(ArjHook, CutsTheArchiveComment) {
  tree.root.write("src/comment.txt", std::string("Welcome\r\n") + test::kAdLine + "\r\n");
  make("kept.arj", {"-zcomment.txt"});
  const test::BinaryRun kept = tree.hook({"kept.arj"}, {"--keep-comments"});
  EXPECT_EQ(kept.status, 0) << kept.errors;
  EXPECT_NE(test::run_tool({"arj", "l", tree.incoming("kept.arj")}).output.find(test::kAdLine),
            std::string::npos);

  make("commented.arj", {"-zcomment.txt"});
  const test::BinaryRun run = tree.hook({"commented.arj"}, {});
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_NE(run.output.find("commented.arj: cleaned: 1 occurrence from FILE_ID.DIZ, comment cut"),
            std::string::npos)
      << run.output;
  EXPECT_TRUE(tests_ok(tree.incoming("commented.arj")));
  const std::string listed = test::run_tool({"arj", "l", tree.incoming("commented.arj")}).output;
  EXPECT_NE(listed.find("Welcome"), std::string::npos) << listed;
  EXPECT_EQ(listed.find(test::kAdLine), std::string::npos) << listed;
  EXPECT_NE(tree.log().find("--Archive commented.arj: (comment)"), std::string::npos);
}

// FILE_ID.ANS and DESC.SDI members cleaned with FILE_ID.DIZ and the comment
// in the one rewrite, each by its kind's rule.
TEST_F(ArjHook, CleansFileIdAnsAndDescSdiMembers) {
  const std::string ad = test::kAdLine;
  tree.root.write("src/FILE_ID.ANS", "\x1b[1;33mTOOL\r\n\x1b[0m" + ad + "\r\nv1.0\r\n");
  tree.root.write("src/DESC.SDI", "Super Tool v1.0  " + ad);
  tree.root.write("src/comment.txt", "Welcome\r\n" + ad + "\r\n");
  const std::string archive = tree.incoming("kinds.arj");
  ASSERT_EQ(test::run_tool({"arj", "a", "-y", "-zcomment.txt", archive, "README.TXT", "FILE_ID.DIZ",
                            "FILE_ID.ANS", "DESC.SDI"},
                           tree.root.path_of("src"))
                .status,
            0);
  const test::BinaryRun run = tree.hook({"kinds.arj"}, {});
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.errors, "");
  EXPECT_NE(run.output.find("kinds.arj: cleaned: 3 occurrences from FILE_ID.DIZ, comment cut"),
            std::string::npos)
      << run.output;
  EXPECT_TRUE(tests_ok(archive));
  const auto files = extracted(archive);
  ASSERT_TRUE(files);
  std::map<std::string, std::string> by_name(files->begin(), files->end());
  EXPECT_EQ(by_name["FILE_ID.ANS"], "\x1b[1;33mTOOL\r\n\x1b[0mv1.0\r\n");
  EXPECT_EQ(by_name["DESC.SDI"], "Super Tool v1.0  ");
  EXPECT_EQ(by_name["README.TXT"], "Read me first.\r\n");
  EXPECT_EQ(by_name["FILE_ID.DIZ"].find(ad), std::string::npos);
  for (const char* record :
       {"--Archive kinds.arj: FILE_ID.ANS\r\n", "--Archive kinds.arj: DESC.SDI\r\n"}) {
    EXPECT_NE(tree.log().find(record), std::string::npos) << record;
  }
}

// Every copy of the description, in any folder and case, is cleaned by a run
// of its own in the one rewrite: `arj t` passes, `arj x` gives each copy
// cleaned and every other member's bytes, the main header and every other
// member stay byte for byte, and each copy has its log record. The preview
// shows a line per copy.
TEST_F(ArjHook, CleansEveryCopyOfTheDescription) {
  tree.root.make_dir("src/DOCS");
  const std::string docs = "Docs copy of the tool\r\n" + std::string(test::kAdLine) + "\r\n";
  tree.root.write("src/DOCS/file_id.diz", docs);
  tree.root.write("src/comment.txt", "Welcome to the archive\r\n");
  const std::string archive = tree.incoming("two.arj");
  const test::BinaryRun made =
      test::run_tool({"arj", "a", "-r", "-y", "-m1", "-zcomment.txt", archive, "README.TXT",
                      "FILE_ID.DIZ", "DOCS", "TOOL.EXE"},
                     tree.root.path_of("src"));
  ASSERT_EQ(made.status, 0) << made.output;
  ASSERT_TRUE(tests_ok(archive));
  const std::vector<std::string> before = listing(archive);

  test::RunOptions preview;
  preview.args = {"-C", tree.work(), "--preview", "two.arj"};
  const test::BinaryRun shown =
      test::run_binary(test::quorvine_binary(), tree.root.path_of("incoming"), preview);
  EXPECT_EQ(shown.status, 0) << shown.errors;
  for (const char* line : {"two.arj: FILE_ID.DIZ\"", "two.arj: DOCS/file_id.diz\""}) {
    EXPECT_NE(shown.output.find(line), std::string::npos) << line << "\n" << shown.output;
  }

  const test::BinaryRun run = tree.hook({"two.arj"});
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.errors, "");
  EXPECT_TRUE(tests_ok(archive));
  const std::string out = tree.root.path_of("out");
  std::filesystem::remove_all(out);
  std::filesystem::create_directory(out);
  ASSERT_EQ(test::run_tool({"arj", "x", "-y", archive}, out).status, 0);
  const std::string cleaned = tree.root.read("upload/file_id.diz").value_or("<none>");
  EXPECT_EQ(cleaned.find(test::kAdLine), std::string::npos);
  EXPECT_EQ(tree.root.read("out/FILE_ID.DIZ"), cleaned) << "the chosen copy is the run's";
  const std::string docs_now = tree.root.read("out/DOCS/file_id.diz").value_or("<none>");
  EXPECT_EQ(docs_now.find(test::kAdLine), std::string::npos) << docs_now;
  EXPECT_NE(docs_now.find("Docs copy of the tool"), std::string::npos) << docs_now;
  for (const char* name : {"README.TXT", "TOOL.EXE"}) {
    EXPECT_EQ(tree.root.read(std::string("out/") + name),
              tree.root.read(std::string("src/") + name))
        << name;
  }
  const std::string log = tree.log();
  for (const char* record :
       {"--Archive two.arj: FILE_ID.DIZ\r\n", "--Archive two.arj: DOCS/file_id.diz\r\n"}) {
    EXPECT_NE(log.find(record), std::string::npos) << record << "\n" << log;
  }
  const std::vector<std::string> after = listing(archive);
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i) {
    // FILE_ID.DIZ and DOCS/file_id.diz in hex: each now stored.
    for (const char* copy : {"46494c455f49442e44495a ", "444f43532f66696c655f69642e64697a "}) {
      if (before[i].rfind(copy, 0) == 0) {
        EXPECT_EQ(after[i].substr(0, std::string(copy).size() + 2), std::string(copy) + "0 ");
        EXPECT_NE(after[i], before[i]);
      }
    }
    if (before[i].find("46494c455f49442e44495a ") == std::string::npos &&
        before[i].find("66696c655f69642e64697a ") == std::string::npos) {
      EXPECT_EQ(after[i], before[i]);
    }
  }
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
