#include "archive/zip_archive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <new>

#include "archive/archive_file.h"
#include "archive/rewrite_alone.h"
#include "archive/zip_headers.h"
#include "support/scratch_dir.h"
#include "support/zip_maker.h"
#include "unpack/hand_cases.h"

// Allocations of this many bytes or more fail (0: none does), so a test can
// make the archive's own buffers run out of memory.
static std::atomic<std::size_t> fail_allocations_from{0};

// The replacements pair malloc with free, which GCC takes for a mismatch.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t size) {
  const std::size_t limit = fail_allocations_from.load();
  if (limit != 0 && size >= limit) throw std::bad_alloc();
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace quorvine::archive {
namespace {

host::SystemDisk system_disk;

using Outcome = store::ReplacementBatch::Outcome;
using Result = store::ReplacementBatch::Result;
using test::ScratchDir;
using test::ZipEntry;
using test::ZipMethod;
using test::ZipSpec;

const std::string kDiz = "Super Tool v1.0\r\nUploaded to The Night BBS\r\n";

class ZipArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::zip_tools_present()) GTEST_SKIP() << "python3 or zip missing";
  }
  std::string path(const std::string& name) const { return dir.path_of(name); }
  // Status and bytes, to show that something was left exactly as it was.
  struct Snapshot {
    std::string bytes;
    long mtime_ns = 0;
    friend bool operator==(const Snapshot&, const Snapshot&) = default;
  };
  Snapshot snapshot(const std::string& name) const {
    struct stat st {};
    ::lstat(path(name).c_str(), &st);
    return {dir.read(name).value_or("<none>"),
            st.st_mtim.tv_sec * 1'000'000'000L + st.st_mtim.tv_nsec};
  }
  ScratchDir dir;
};

ZipSpec entries(std::vector<ZipEntry> list) {
  ZipSpec spec;
  spec.entries = std::move(list);
  return spec;
}

// A zip holding README.TXT, the description under `name` and TOOL.EXE.
ZipSpec with_description(ZipEntry description, std::string comment = "") {
  ZipSpec spec;
  spec.entries = {{"README.TXT", "read me\r\n"}, description, {"TOOL.EXE", std::string(3000, 'x')}};
  spec.comment = std::move(comment);
  return spec;
}

TEST_F(ZipArchiveTest, EveryReasonLeavesTheArchiveAsItIs) {
  auto python = [](ZipSpec spec) {
    return [spec](const std::string& p) { test::write_zip_python(p, spec); };
  };
  ZipEntry lying{"FILE_ID.DIZ", std::string(100'000, 'A')};
  struct Case {
    const char* label;
    std::function<void(const std::string&)> make;
    std::vector<std::string> reasons;
  };
  const Case cases[] = {
      {"text file",
       [this](const std::string&) { dir.write("a.zip", "not a zip at all\r\n"); },
       {kNotZip}},
      {"empty file", [this](const std::string&) { dir.write("a.zip", ""); }, {kNotZip}},
      {"truncated",
       [this](const std::string& p) {
         test::write_zip_python(p, with_description({"FILE_ID.DIZ", kDiz}));
         dir.write("a.zip", dir.read("a.zip")->substr(0, 200));
       },
       {kNotZip}},
      {"no description",
       python(entries({{"README.TXT", "x"}, {"FILE_ID.OLD", kDiz}})),
       {kNoDescription}},
      {"encrypted",
       [](const std::string& p) {
         test::write_zip_infozip(p, with_description({"FILE_ID.DIZ", kDiz}), {"-P", "secret"});
       },
       {kEncrypted}},
      {"directory entry",
       python(with_description({"FILE_ID.DIZ/", "", ZipMethod::kStored})),
       {kDirectory}},
      {"directory attribute",
       python(with_description({.name = "FILE_ID.DIZ", .bytes = kDiz, .external = 0x10})),
       {kDirectory}},
      {"symlink",
       python(with_description(
           {.name = "FILE_ID.DIZ", .bytes = "/etc/passwd", .external = 0120777u << 16})),
       {kSymlink}},
      {"dot-dot", python(entries({{"../FILE_ID.DIZ", kDiz}})), {kUnsafeName}},
      {"absolute", python(entries({{"/FILE_ID.DIZ", kDiz}})), {kUnsafeName}},
      {"absolute backslash", python(entries({{"\\tmp\\FILE_ID.DIZ", kDiz}})), {kUnsafeName}},
      {"deflate64",
       python(with_description({.name = "FILE_ID.DIZ",
                                .bytes = kDiz,
                                .method = ZipMethod::kStored,
                                .patched_method = 9})),
       {kCompressionMethod}},
      {"reduced",
       python(with_description({.name = "FILE_ID.DIZ",
                                .bytes = kDiz,
                                .method = ZipMethod::kStored,
                                .patched_method = 3})),
       {kCompressionMethod}},
      // Text taken for an imploded stream: its trees are no trees.
      {"imploded, but not",
       python(with_description({.name = "FILE_ID.DIZ",
                                .bytes = kDiz,
                                .method = ZipMethod::kStored,
                                .patched_method = 6})),
       {kDamaged}},
      {"32,768 bytes",
       python(with_description({"FILE_ID.DIZ", std::string(32768, 'A')})),
       {kTooLarge}},
      // The local header names the entry otherwise than the directory.
      {"names differ",
       [&](const std::string& p) {
         test::write_zip_python(p, with_description({"FILE_ID.DIZ", kDiz}));
         std::string bytes = *dir.read("a.zip");
         bytes.replace(bytes.find("FILE_ID.DIZ"), 11, "FILE_ID.TXT");
         dir.write("a.zip", bytes);
       },
       {kNamesDiffer}},
      // The declared size says 100 bytes; the data holds 100,000: what is read
      // counts, and no more than 64 KiB of it is read.
      {"declared size lies",
       [&](const std::string& p) {
         test::write_zip_python(p, with_description(lying));
         std::string bytes = *dir.read("a.zip");
         for (std::size_t at = bytes.find("\xa0\x86\x01\x00"); at != std::string::npos;
              at = bytes.find("\xa0\x86\x01\x00", at + 1)) {
           bytes.replace(at, 4, std::string("\x64\x00\x00\x00", 4));
         }
         dir.write("a.zip", bytes);
       },
       {kTooLarge}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::remove(path("a.zip").c_str());
    c.make(path("a.zip"));
    const Snapshot before = snapshot("a.zip");
    const DescriptionEntry found = ZipArchive::open(path("a.zip")).description();
    EXPECT_NE(std::find(c.reasons.begin(), c.reasons.end(), found.left_as_it_is), c.reasons.end())
        << found.left_as_it_is;
    EXPECT_TRUE(found.bytes.empty());
    EXPECT_EQ(snapshot("a.zip"), before);
  }
}

// Every member named FILE_ID.DIZ in any case and any folder is a copy of
// the description; the entry rule's choice is the description itself, and
// one copy that cannot be cleaned, or too many, leave the archive as it is.
TEST_F(ZipArchiveTest, EveryCopyOfTheDescriptionIsFound) {
  const std::string kSecond = "Second Tool\r\nUploaded to The Night BBS\r\n";
  ZipSpec many;
  for (int i = 0; i < 17; ++i)
    many.entries.push_back({"d" + std::to_string(i) + "/FILE_ID.DIZ", kDiz});
  ZipSpec sixteen = many;
  sixteen.entries.pop_back();
  struct Case {
    const char* label;
    ZipSpec spec;
    std::vector<std::string> names;  // the copies, in archive order
    std::size_t chosen;
    std::string reason;
  };
  const Case cases[] = {
      {"one", with_description({"FILE_ID.DIZ", kDiz}), {"FILE_ID.DIZ"}, 0, ""},
      {"two cases at the root",
       entries({{"README.TXT", "x"}, {"FILE_ID.DIZ", kDiz}, {"file_id.diz", kSecond}}),
       {"FILE_ID.DIZ", "file_id.diz"},
       0,
       ""},
      // libzip reads no archive that names two entries alike.
      {"the same name twice",
       entries({{"FILE_ID.DIZ", kDiz}, {"FILE_ID.DIZ", kSecond}}),
       {},
       0,
       kNameTwice},
      {"a folder's copy first",
       entries({{"docs/File_Id.Diz", kSecond}, {"FILE_ID.DIZ", kDiz}}),
       {"docs/File_Id.Diz", "FILE_ID.DIZ"},
       1,
       ""},
      {"a folder of that name is no copy",
       entries({{"FILE_ID.DIZ", kDiz}, {"x/FILE_ID.DIZ/", "", ZipMethod::kStored}}),
       {"FILE_ID.DIZ"},
       0,
       ""},
      {"sixteen", sixteen, {}, 0, ""},
      {"seventeen", many, {}, 0, "holds 17 copies of FILE_ID.DIZ"},
      {"a copy that is a link",
       entries({{"FILE_ID.DIZ", kDiz},
                {.name = "a/FILE_ID.DIZ", .bytes = "/etc/passwd", .external = 0120777u << 16}}),
       {},
       0,
       kSymlink},
      {"a copy too large",
       entries({{"a/FILE_ID.DIZ", std::string(40000, 'A')}, {"FILE_ID.DIZ", kDiz}}),
       {},
       0,
       kTooLarge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::remove(path("a.zip").c_str());
    test::write_zip_python(path("a.zip"), c.spec);
    const ZipArchive archive = ZipArchive::open(path("a.zip"));
    const DescriptionCopies& copies = archive.copies();
    EXPECT_EQ(copies.left_as_it_is, c.reason);
    EXPECT_EQ(archive.description().left_as_it_is, c.reason);
    if (!c.reason.empty()) continue;
    if (c.names.empty()) {
      EXPECT_EQ(copies.copies.size(), c.spec.entries.size());
      continue;
    }
    std::vector<std::string> names;
    for (const DescriptionEntry& copy : copies.copies) names.push_back(copy.name);
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(copies.chosen, c.chosen);
    EXPECT_EQ(archive.description().name, c.names[c.chosen]);
    EXPECT_EQ(archive.description().bytes, copies.copies[c.chosen].bytes);
  }
}

// Each copy gets its own new bytes in the one rewrite; a copy given none,
// and every other entry, keeps its stored bytes.
TEST_F(ZipArchiveTest, SeveralCopiesAreReplacedInOneRewrite) {
  ZipSpec spec = entries({{"FILE_ID.DIZ", kDiz},
                          {"README.TXT", "read me\r\n"},
                          {"File_Id.Diz", kDiz},
                          {"docs/file_id.diz", kDiz}});
  spec.comment = "The Night BBS";
  test::write_zip_python(path("a.zip"), spec);
  const std::vector<std::string> before = test::zip_listing(path("a.zip"));
  ZipArchive archive = ZipArchive::open(path("a.zip"));
  ASSERT_TRUE(archive.copies().usable()) << archive.copies().left_as_it_is;
  ASSERT_EQ(archive.copies().copies.size(), 3u);
  store::ReplacementBatch batch(system_disk);
  std::error_code ec;
  archive.replace_copies({"one\r\n", std::nullopt, "three\r\n"}, batch, ec);
  ASSERT_FALSE(ec) << ec.message();
  ASSERT_EQ(batch.commit().at(0).result, Result::kReplaced);
  const std::vector<std::string> after = test::zip_listing(path("a.zip"));
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(after[1], before[1]);          // README.TXT
  EXPECT_EQ(after[2], before[2]);          // the copy given nothing
  EXPECT_EQ(after.back(), before.back());  // the comment
  const std::vector<test::RawZipEntry> raw = test::zip_raw_entries(path("a.zip"));
  ASSERT_EQ(raw.size(), 4u);
  EXPECT_EQ(test::run_tool({"unzip", "-p", path("a.zip"), "docs/file_id.diz"}).output, "three\r\n");
  EXPECT_EQ(
      test::run_tool({"python3", "-c",
                      "import sys,zipfile\n"
                      "z=zipfile.ZipFile(sys.argv[1])\n"
                      "sys.stdout.write('|'.join(z.open(i).read().decode() for i in z.infolist()))",
                      path("a.zip")})
          .output,
      "one\r\n|read me\r\n|" + kDiz + "|three\r\n");
}

// The comment alone written anew: every byte before the end record stays.
TEST_F(ZipArchiveTest, TheCommentAloneIsReplaced) {
  test::write_zip_python(path("a.zip"), with_description({"FILE_ID.DIZ", kDiz}, "Old comment"));
  const std::string old_bytes = *dir.read("a.zip");
  ZipArchive archive = ZipArchive::open(path("a.zip"));
  EXPECT_EQ(archive.comment(), "Old comment");
  store::ReplacementBatch batch(system_disk);
  std::error_code ec;
  archive.replace_comment("New", batch, ec);
  ASSERT_FALSE(ec) << ec.message();
  ASSERT_EQ(batch.commit().at(0).result, Result::kReplaced);
  const std::string new_bytes = *dir.read("a.zip");
  const std::size_t kept = old_bytes.size() - 22 - 11;
  EXPECT_EQ(new_bytes.substr(0, kept), old_bytes.substr(0, kept));
  EXPECT_EQ(new_bytes.size(), kept + 22 + 3);
  EXPECT_EQ(test::run_tool({"unzip", "-tq", path("a.zip")}).status, 0);
  EXPECT_EQ(ZipArchive::open(path("a.zip")).comment(), "New");
}

// A reserved flag bit of an untouched entry's local header stays as stored.
TEST_F(ZipArchiveTest, AnUntouchedEntrysLocalHeaderStaysAsStored) {
  test::write_zip_python(path("a.zip"), with_description({"FILE_ID.DIZ", kDiz}));
  std::string bytes = *dir.read("a.zip");
  bytes[7] = static_cast<char>(bytes[7] | 0x80);  // README.TXT's local flags, bit 15
  dir.write("a.zip", bytes);
  const std::string readme = bytes.substr(0, 30 + 10 + 9);
  ZipArchive archive = ZipArchive::open(path("a.zip"));
  ASSERT_TRUE(archive.description().usable()) << archive.description().left_as_it_is;
  ASSERT_EQ(rewrite_alone(archive, "new\r\n").result, Result::kReplaced);
  EXPECT_EQ(dir.read("a.zip")->substr(0, readme.size()), readme);

  // A real upload whose entries carry that bit.
  const std::string corpus =
      std::string(QUORVINE_SOURCE_DIR) + "/../shared/corpus/zip/bbs2html.zip";
  std::ifstream in(corpus, std::ios::binary);
  if (!in) GTEST_SKIP() << "SKIPPED: no " << corpus;
  const std::string real(std::istreambuf_iterator<char>(in), {});
  dir.write("real.zip", real);
  ZipArchive upload = ZipArchive::open(path("real.zip"));
  ASSERT_TRUE(upload.description().usable()) << upload.description().left_as_it_is;
  ASSERT_EQ(rewrite_alone(upload, "BBS2HTML\r\n").result, Result::kReplaced);
  const std::string now = *dir.read("real.zip");
  for (const test::RawZipEntry& e : test::zip_raw_entries(corpus)) {
    if (e.name == upload.description().name) continue;
    EXPECT_NE(now.find(e.stored), std::string::npos) << e.name;
  }
  EXPECT_EQ(test::run_tool({"unzip", "-tq", path("real.zip")}).status, 0);
  const std::string flags_8002("\x02\x80", 2);
  EXPECT_NE(now.find(std::string("PK\3\4\x14\x00", 6) + flags_8002), std::string::npos);
}

// The description as `stream`, stored as it is under `method` and `flags`,
// its CRC and size those of `decoded`.
ZipSpec with_stream(std::string stream, int method, int flags, std::string decoded) {
  return with_description({.name = "FILE_ID.DIZ",
                           .bytes = std::move(stream),
                           .method = ZipMethod::kStored,
                           .patched_method = method,
                           .patched_flags = flags,
                           .decoded = std::move(decoded)});
}

TEST_F(ZipArchiveTest, ShrunkAndImplodedDescriptionsAreDecodedAndChecked) {
  struct Case {
    std::string label;
    ZipSpec spec;
    std::string bytes;   // what is read
    std::string reason;  // or why it is not
  };
  std::vector<Case> cases;
  for (const unpack::test::ImplodeCase& c : unpack::test::implode_cases()) {
    const int flags = (c.settings.large_window ? 2 : 0) | (c.settings.literal_tree ? 4 : 0);
    cases.push_back({c.label, with_stream(c.stream, 6, flags, c.text), c.text, ""});
  }
  for (const unpack::test::ShrinkCase& c : unpack::test::shrink_cases()) {
    cases.push_back({c.label, with_stream(c.stream, 1, 0, c.text), c.text, ""});
  }
  const unpack::test::ShrinkCase shrunk = unpack::test::shrink_cases()[0];
  const unpack::test::ImplodeCase imploded = unpack::test::implode_cases()[1];
  std::string changed = shrunk.text;
  changed[0] = 'X';
  const std::string longer = imploded.text + "x";
  cases.push_back(
      {"a CRC that does not match", with_stream(shrunk.stream, 1, 0, changed), "", kDamaged});
  cases.push_back({"more declared than the stream holds",
                   with_stream(imploded.stream, 6, 0, longer), "", kDamaged});
  // The declared size, and the CRC of so many bytes, is what is decoded.
  cases.push_back({"less declared than the stream holds",
                   with_stream(imploded.stream, 6, 0, imploded.text.substr(0, 100)),
                   imploded.text.substr(0, 100), ""});
  cases.push_back(
      {"the wrong flags", with_stream(imploded.stream, 6, 4, imploded.text), "", kDamaged});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    test::write_zip_python(path("a.zip"), c.spec);
    const Snapshot before = snapshot("a.zip");
    const DescriptionEntry found = ZipArchive::open(path("a.zip")).description();
    EXPECT_EQ(found.left_as_it_is, c.reason);
    EXPECT_EQ(found.bytes, c.bytes);
    EXPECT_EQ(snapshot("a.zip"), before);
  }
}

TEST_F(ZipArchiveTest, ArchivesThatAreNotThere) {
  EXPECT_EQ(ZipArchive::open(path("missing.zip")).description().left_as_it_is, kNoSuchFile);
  test::write_zip_python(path("real.zip"), with_description({"FILE_ID.DIZ", kDiz}));
  dir.make_symlink(path("real.zip"), "link.zip");
  EXPECT_EQ(ZipArchive::open(path("link.zip")).description().left_as_it_is, kNotRegularFile);
  dir.make_dir("folder.zip");
  EXPECT_EQ(ZipArchive::open(path("folder.zip")).description().left_as_it_is, kNotRegularFile);
  dir.make_fifo("fifo.zip");
  EXPECT_EQ(ZipArchive::open(path("fifo.zip")).description().left_as_it_is, kNotRegularFile);
}

TEST_F(ZipArchiveTest, FindsTheDescriptionByNameDepthAndOrder) {
  struct Case {
    std::vector<std::string> names;  // each entry holds its own name as bytes
    std::string want;
  };
  const Case cases[] = {
      {{"README.TXT", "docs/file_id.diz"}, "docs/file_id.diz"},
      {{"docs/FILE_ID.DIZ", "File_Id.Diz", "FILE_ID.DIZ"}, "File_Id.Diz"},
      {{"a/b/FILE_ID.DIZ", "a\\FILE_ID.DIZ"}, "a\\FILE_ID.DIZ"},
  };
  for (const Case& c : cases) {
    ZipSpec spec;
    for (const std::string& name : c.names) spec.entries.push_back({name, name + "\r\n"});
    test::write_zip_python(path("a.zip"), spec);
    const DescriptionEntry found = ZipArchive::open(path("a.zip")).description();
    EXPECT_TRUE(found.usable()) << found.left_as_it_is;
    EXPECT_EQ(found.name, c.want);
    EXPECT_EQ(found.bytes, c.want + "\r\n");
  }
  // The largest description that is taken.
  test::write_zip_python(path("a.zip"), with_description({"FILE_ID.DIZ", std::string(32767, 'A')}));
  EXPECT_EQ(ZipArchive::open(path("a.zip")).description().bytes.size(), 32767u);
}

// Sets TZ for the test's process and puts it back afterwards.
class ZoneGuard {
 public:
  explicit ZoneGuard(const char* zone) {
    if (const char* old = std::getenv("TZ")) previous_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~ZoneGuard() {
    if (previous_) {
      ::setenv("TZ", previous_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  std::optional<std::string> previous_;
};

// Every line of `listing` but the description's, which comes back in `diz`.
std::vector<std::string> others(std::vector<std::string> listing, const std::string& name_hex,
                                std::string* diz) {
  std::erase_if(listing, [&](const std::string& line) {
    if (!line.starts_with(name_hex + " ")) return false;
    *diz = line;
    return true;
  });
  return listing;
}

TEST_F(ZipArchiveTest, ReplacingKeepsEveryOtherEntryAndTheCommentUnderDaylightSaving) {
  // Central European time: 1996-03-31 02:30 does not exist there (the clocks
  // went from 02:00 to 03:00) and 1996-10-27 02:30 happened twice.
  ZoneGuard zone("CET-1CEST,M3.5.0,M10.5.0/3");
  ZipSpec spec;
  spec.comment = "\r\n Metropoli BBS \xb0\xb1\xb2\r\n";
  spec.entries = {
      {.name = "INSTALL.EXE", .bytes = std::string(5000, '\x90'), .method = ZipMethod::kStored},
      {.name = "FILE_ID.DIZ", .bytes = kDiz, .year = 1996, .month = 10, .day = 27, .hour = 2},
      {.name = "docs/README.1ST", .bytes = "read\r\nme\r\n", .method = ZipMethod::kBzip2},
      {.name = "PROBLEMS", .bytes = "none", .external = 0x21},
  };
  for (bool zip64 : {false, true}) {
    SCOPED_TRACE(zip64 ? "ZIP64" : "plain");
    spec.zip64 = zip64;
    test::write_zip_python(path("a.zip"), spec);
    ::chmod(path("a.zip").c_str(), 0640);
    const std::vector<std::string> before = test::zip_listing(path("a.zip"));

    ZipArchive archive = ZipArchive::open(path("a.zip"));
    ASSERT_TRUE(archive.description().usable()) << archive.description().left_as_it_is;
    EXPECT_EQ(archive.description().bytes, kDiz);
    const Outcome done = rewrite_alone(archive, "Super Tool v1.0\r\n");
    ASSERT_EQ(done.result, Result::kReplaced) << done.error.message();

    std::string diz_before, diz_after;
    const std::string name_hex = "46494c455f49442e44495a";
    EXPECT_EQ(others(test::zip_listing(path("a.zip")), name_hex, &diz_after),
              others(before, name_hex, &diz_before));
    EXPECT_NE(diz_after.find(" 8 "), std::string::npos) << diz_after;  // deflated
    EXPECT_NE(diz_after.find("(1996, 10, 27, 2, 30, 10)"), std::string::npos) << diz_after;
    EXPECT_EQ(test::run_tool({"unzip", "-p", path("a.zip"), "FILE_ID.DIZ"}).output,
              "Super Tool v1.0\r\n");
    EXPECT_EQ(test::run_tool({"unzip", "-tq", path("a.zip")}).status, 0);
    struct stat st {};
    ::stat(path("a.zip").c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"a.zip"});  // no temporary file left
  }
  // The zone the process had is back.
  EXPECT_STREQ(std::getenv("TZ"), "CET-1CEST,M3.5.0,M10.5.0/3");
}

TEST_F(ZipArchiveTest, ReplacingInAnInfoZipArchiveWithFolders) {
  ZipSpec spec = with_description({"docs/file_id.diz", kDiz});
  spec.comment = "Uploaded to The Night BBS";
  test::write_zip_infozip(path("a.zip"), spec);
  const std::vector<std::string> before = test::zip_listing(path("a.zip"));
  ZipArchive archive = ZipArchive::open(path("a.zip"));
  ASSERT_EQ(archive.description().name, "docs/file_id.diz");
  const Outcome done = rewrite_alone(archive, "Super Tool\r\n");
  ASSERT_EQ(done.result, Result::kReplaced) << done.error.message();
  std::string diz_before, diz_after;
  const std::string name_hex = "646f63732f66696c655f69642e64697a";
  EXPECT_EQ(others(test::zip_listing(path("a.zip")), name_hex, &diz_after),
            others(before, name_hex, &diz_before));
  EXPECT_EQ(test::run_tool({"unzip", "-p", path("a.zip"), "docs/file_id.diz"}).output,
            "Super Tool\r\n");
  EXPECT_EQ(test::run_tool({"unzip", "-tq", path("a.zip")}).status, 0);
}

// Date and time fields no calendar has (month 0 and day 0 are what many
// writers store for "no date"; 25:61:62 is out of range): every entry's
// fields, the replaced one's too, come back as they were stored.
// libzip keeps an entry's time only as a time_t and writes every header anew
// from it, so such fields would come back normalised (1980-00-00 as
// 1980-11-30, 25:61:62 on Feb 31 as 02:02:02 on Mar 3) in the central and
// the local headers alike.
TEST_F(ZipArchiveTest, ReplacingKeepsDateAndTimeFieldsNoCalendarHas) {
  ZipSpec spec;
  spec.entries = {
      {.name = "README.TXT",
       .bytes = "x",
       .year = 1980,
       .month = 0,
       .day = 0,
       .hour = 0,
       .minute = 0,
       .second = 0},
      {.name = "OTHER.TXT",
       .bytes = "y",
       .year = 2000,
       .month = 2,
       .day = 31,
       .hour = 25,
       .minute = 61,
       .second = 62},
      {.name = "FILE_ID.DIZ",
       .bytes = kDiz,
       .year = 1980,
       .month = 0,
       .day = 0,
       .hour = 0,
       .minute = 0,
       .second = 0},
  };
  test::write_zip_python(path("a.zip"), spec);
  const std::vector<std::string> before = test::zip_listing(path("a.zip"));
  ZipArchive archive = ZipArchive::open(path("a.zip"));
  ASSERT_TRUE(archive.description().usable()) << archive.description().left_as_it_is;
  const Outcome done = rewrite_alone(archive, "new\r\n");
  ASSERT_EQ(done.result, Result::kReplaced) << done.error.message();
  std::string diz_before, diz_after;
  const std::string name_hex = "46494c455f49442e44495a";
  EXPECT_EQ(others(test::zip_listing(path("a.zip")), name_hex, &diz_after),
            others(before, name_hex, &diz_before));
  EXPECT_NE(diz_after.find("(1980, 0, 0, 0, 0, 0)"), std::string::npos) << diz_after;
  // The local headers carry the same fields as the central ones.
  const std::string bytes = *dir.read("a.zip");
  const auto central = read_central_directory(
      bytes.size(), 0, [&](std::uint64_t at, std::size_t n) { return bytes.substr(at, n); });
  ASSERT_TRUE(central.has_value());
  ASSERT_EQ(central->size(), 3u);
  for (const CentralEntry& e : *central) {
    EXPECT_EQ(bytes.substr(e.local_offset + kLocalTimeField, 4),
              bytes.substr(e.central_offset + kCentralTimeField, 4))
        << e.name;
  }
}

TEST_F(ZipArchiveTest, AFullDiskLeavesTheArchiveAndNoTemporaryFile) {
  ZipSpec spec = with_description({"FILE_ID.DIZ", kDiz});
  std::string noise;
  for (unsigned i = 0; noise.size() < 300'000; ++i) noise += std::to_string(i * 2654435761u);
  spec.entries.push_back({"NOISE.DAT", noise, ZipMethod::kStored});
  test::write_zip_python(path("a.zip"), spec);
  const Snapshot before = snapshot("a.zip");
  const int status = test::run_with_file_size_limit(100'000, [&] {
    ZipArchive archive = ZipArchive::open(path("a.zip"));
    return rewrite_alone(archive, "new\r\n").error == std::errc::file_too_large ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(snapshot("a.zip"), before);
  EXPECT_EQ(dir.names(), std::vector<std::string>{"a.zip"});
}

TEST_F(ZipArchiveTest, AReadOnlyFolderIsRefusedWithTheHostsError) {
  dir.make_dir("ro");
  test::write_zip_python(path("ro/a.zip"), with_description({"FILE_ID.DIZ", kDiz}));
  ::chmod(dir.path().c_str(), 0755);
  ::chmod(path("ro").c_str(), 0555);
  ::chmod(path("ro/a.zip").c_str(), 0644);
  const std::string before = *dir.read("ro/a.zip");
  const int status = test::run_unprivileged([&] {
    ZipArchive archive = ZipArchive::open(path("ro/a.zip"));
    return rewrite_alone(archive, "new\r\n").error == std::errc::permission_denied ? 0 : 1;
  });
  ::chmod(path("ro").c_str(), 0755);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(dir.read("ro/a.zip"), before);
  EXPECT_EQ(dir.names("ro"), std::vector<std::string>{"a.zip"});
}

TEST_F(ZipArchiveTest, ImplodedEntriesAreCopiedAsTheyAre) {
  const std::string corpus = std::string(QUORVINE_SOURCE_DIR) + "/../shared/corpus/zip/mfd12.zip";
  std::ifstream in(corpus, std::ios::binary);
  if (!in) GTEST_SKIP() << "SKIPPED: no " << corpus;
  dir.write("mfd12.zip", std::string(std::istreambuf_iterator<char>(in), {}));
  // The real archive (nine imploded entries, its description deflated), and
  // one made of its imploded entries as they are stored, MFD12.NEW taking
  // the description's name.
  ZipSpec rebuilt;
  std::string news;
  for (const test::RawZipEntry& e : test::zip_raw_entries(corpus)) {
    if (e.method != 6) continue;
    const std::string text = test::run_tool({"unzip", "-p", corpus, e.name}).output;
    const std::string name = e.name == "MFD12.NEW" ? "FILE_ID.DIZ" : e.name;
    if (e.name == "MFD12.NEW") news = text;
    rebuilt.entries.push_back({.name = name,
                               .bytes = e.stored,
                               .method = ZipMethod::kStored,
                               .patched_method = 6,
                               .patched_flags = e.flags,
                               .decoded = text});
  }
  ASSERT_EQ(rebuilt.entries.size(), 9u);
  ASSERT_FALSE(news.empty());
  test::write_zip_python(path("rebuilt.zip"), rebuilt);

  struct Case {
    const char* file;
    const char* description;
    std::string name_hex;
  };
  for (const Case& c : {Case{"mfd12.zip", "File_id.diz", "46696c655f69642e64697a"},
                        Case{"rebuilt.zip", "FILE_ID.DIZ", "46494c455f49442e44495a"}}) {
    SCOPED_TRACE(c.file);
    const std::vector<std::string> before = test::zip_listing(path(c.file));
    ZipArchive archive = ZipArchive::open(path(c.file));
    ASSERT_TRUE(archive.description().usable()) << archive.description().left_as_it_is;
    EXPECT_EQ(archive.description().bytes,
              test::run_tool({"unzip", "-p", path(c.file), c.description}).output);
    if (std::string(c.file) == "rebuilt.zip") {
      EXPECT_EQ(archive.description().bytes, news);
    }
    const Outcome done = rewrite_alone(archive, "MFD 1.2\r\n");
    ASSERT_EQ(done.result, Result::kReplaced) << done.error.message();
    std::string diz_before, diz_after;
    EXPECT_EQ(others(test::zip_listing(path(c.file)), c.name_hex, &diz_after),
              others(before, c.name_hex, &diz_before));
    EXPECT_NE(diz_after.find(" 8 "), std::string::npos) << diz_after;  // deflated
    EXPECT_EQ(test::run_tool({"unzip", "-p", path(c.file), c.description}).output, "MFD 1.2\r\n");
    EXPECT_EQ(test::run_tool({"unzip", "-tq", path(c.file)}).status, 0);
  }
}

// The archive's new contents are nobody else's business before it takes
// the old one's mode: in a folder shared by a group, the new archive is not
// widened to the group's but takes the old mode exactly.
TEST_F(ZipArchiveTest, TheNewArchiveTakesTheOldModeAndNoWiderOne) {
  dir.make_dir("shared");
  ASSERT_EQ(::chmod(path("shared").c_str(), 02775), 0);
  test::write_zip_python(path("shared/a.zip"), with_description({"FILE_ID.DIZ", kDiz}));
  ::chmod(path("shared/a.zip").c_str(), 0640);
  const mode_t umask_was = ::umask(022);
  std::vector<mode_t> modes;
  {
    ZipArchive archive = ZipArchive::open(path("shared/a.zip"));
    ASSERT_TRUE(archive.description().usable());
    store::ReplacementBatch batch(system_disk);
    std::error_code ec;
    archive.replace_description("new\r\n", batch, ec);
    ASSERT_FALSE(ec) << ec.message();
    for (const std::string& name : dir.names("shared")) {
      struct stat st {};
      if (::lstat(path("shared/" + name).c_str(), &st) == 0) modes.push_back(st.st_mode & 07777);
    }
    ASSERT_EQ(batch.commit().at(0).result, Result::kReplaced);
  }
  ::umask(umask_was);
  EXPECT_EQ(modes, (std::vector<mode_t>{0640, 0640}));
  struct stat st {};
  ASSERT_EQ(::lstat(path("shared/a.zip").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(dir.names("shared"), std::vector<std::string>{"a.zip"});
}

// Memory running out while the archive is read is the run's failure, never
// the archive's reason.
TEST_F(ZipArchiveTest, MemoryRunningOutWhileReadingIsNoReasonOfTheArchive) {
  // Large enough that reading it needs a large block (a small archive's
  // read buffer is as small as the archive).
  ZipSpec spec = with_description({"FILE_ID.DIZ", kDiz});
  spec.entries.push_back({"DATA.BIN", std::string(768 * 1024, 'd'), ZipMethod::kStored});
  test::write_zip_python(path("a.zip"), spec);
  const int status = test::run_in_child([&] {
    fail_allocations_from = 512 * 1024;
    try {
      const ZipArchive archive = ZipArchive::open(path("a.zip"));
      fail_allocations_from = 0;
      return archive.description().left_as_it_is == kNotZip ? 2 : 3;
    } catch (const std::bad_alloc&) {
      fail_allocations_from = 0;
      return 0;
    }
  });
  EXPECT_EQ(status, 0);
}

// Memory running out in the middle of the rewrite is the rewrite's error.
TEST_F(ZipArchiveTest, MemoryRunningOutDuringTheRewriteLeavesTheArchive) {
  ZipSpec spec = with_description({"FILE_ID.DIZ", kDiz});
  spec.entries.push_back({"DATA.BIN", std::string(3'000'000, 'd'), ZipMethod::kStored});
  test::write_zip_python(path("a.zip"), spec);
  const Snapshot before = snapshot("a.zip");
  const int status = test::run_in_child([&] {
    ZipArchive archive = ZipArchive::open(path("a.zip"));
    if (!archive.description().usable()) return 2;
    Outcome done;
    fail_allocations_from = std::size_t{512} * 1024;
    try {
      done = rewrite_alone(archive, "new\r\n");
    } catch (...) {
      fail_allocations_from = 0;
      return 3;
    }
    fail_allocations_from = 0;
    return done.error == std::errc::not_enough_memory ? 0 : 4;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(snapshot("a.zip"), before);
  EXPECT_EQ(dir.names(), std::vector<std::string>{"a.zip"});
}

// Archives written by streaming writers (data descriptors after the data)
// and real uploads are never taken for overlapping ones.
TEST_F(ZipArchiveTest, DataDescriptorsAndRealUploadsAreNeverTakenForOverlaps) {
  const char* streaming = R"(
import sys, zipfile
class Stream:
    def __init__(self, f): self.f = f
    def write(self, b): return self.f.write(b)
    def flush(self): self.f.flush()
with open(sys.argv[1], "wb") as f:
    with zipfile.ZipFile(Stream(f), "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("README.TXT", "read me\r\n" * 50)
        z.writestr("FILE_ID.DIZ", "Super Tool\r\n")
        z.writestr("TOOL.EXE", "x" * 3000)
)";
  ASSERT_EQ(test::run_tool({"python3", "-c", streaming, path("stream.zip")}).status, 0);
  ASSERT_NE(dir.read("stream.zip")->find("PK\x07\x08"), std::string::npos);
  EXPECT_TRUE(ZipArchive::open(path("stream.zip")).description().usable());

  namespace fs = std::filesystem;
  const fs::path corpus = fs::path(QUORVINE_SOURCE_DIR) / ".." / "shared" / "corpus" / "zip";
  std::error_code ec;
  if (!fs::is_directory(corpus, ec)) GTEST_SKIP() << "no corpus at " << corpus;
  for (const fs::directory_entry& e : fs::directory_iterator(corpus)) {
    EXPECT_NE(ZipArchive::open(e.path().string()).description().left_as_it_is, kOverlap)
        << e.path();
  }
}

}  // namespace
}  // namespace quorvine::archive
