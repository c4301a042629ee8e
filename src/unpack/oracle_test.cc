// The decoders beside Info-ZIP unzip, which decodes both methods on its own:
// the hand-worked streams, stored in archives, come out of unzip as the
// text they were worked out for, and every shrunk or imploded entry of the
// real archives in ../shared/corpus/zip comes out of the decoders as unzip
// -p gives it.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/scratch_dir.h"
#include "support/zip_maker.h"
#include "unpack/explode.h"
#include "unpack/hand_cases.h"
#include "unpack/unshrink.h"

namespace quorvine::unpack {
namespace {

const std::string kCorpus = std::string(QUORVINE_SOURCE_DIR) + "/../shared/corpus/zip";

bool have_tools() {
  return quorvine::test::run_tool({"unzip", "-v"}).status == 0 &&
         quorvine::test::run_tool({"python3", "-c", "import zipfile"}).status == 0;
}

// unzip's view of entry `name` of the archive at `path`: its bytes, and
// whether it found them sound (unzip -t).
struct UnzipView {
  std::string bytes;
  bool sound = false;
};
UnzipView unzip(const std::string& path, const std::string& name) {
  UnzipView view;
  view.bytes = quorvine::test::run_tool({"unzip", "-p", path, name}).output;
  view.sound = quorvine::test::run_tool({"unzip", "-tq", path, name}).status == 0;
  return view;
}

class OracleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have_tools()) GTEST_SKIP() << "SKIPPED: unzip or python3 missing";
  }
  // An archive holding `stream` as entry X.TXT of `method` and `flags`,
  // declared to decode to `text`.
  std::string archive(const std::string& stream, int method, int flags, const std::string& text) {
    quorvine::test::ZipEntry entry;
    entry.name = "X.TXT";
    entry.bytes = stream;
    entry.method = quorvine::test::ZipMethod::kStored;
    entry.patched_method = method;
    entry.patched_flags = flags;
    entry.decoded = text;
    quorvine::test::ZipSpec spec;
    spec.entries = {entry};
    const std::string path = dir.path_of("hand.zip");
    std::filesystem::remove(path);
    quorvine::test::write_zip_python(path, spec);
    return path;
  }
  quorvine::test::ScratchDir dir;
};

TEST_F(OracleTest, UnzipReadsTheHandWorkedStreamsAsWorkedOut) {
  for (const test::ImplodeCase& c : test::implode_cases()) {
    SCOPED_TRACE(c.label);
    const int flags = (c.settings.large_window ? 2 : 0) | (c.settings.literal_tree ? 4 : 0);
    const UnzipView view = unzip(archive(c.stream, 6, flags, c.text), "X.TXT");
    EXPECT_TRUE(view.sound);
    EXPECT_EQ(view.bytes, c.text);
  }
  for (const test::ShrinkCase& c : test::shrink_cases()) {
    SCOPED_TRACE(c.label);
    const UnzipView view = unzip(archive(c.stream, 1, 0, c.text), "X.TXT");
    EXPECT_TRUE(view.sound);
    EXPECT_EQ(view.bytes, c.text);
  }
}

TEST_F(OracleTest, EveryOldMethodEntryOfTheCorpusDecodesAsUnzipGivesIt) {
  if (!std::filesystem::is_directory(kCorpus)) GTEST_SKIP() << "SKIPPED: no corpus at " << kCorpus;
  int decoded = 0;
  for (const auto& file : std::filesystem::directory_iterator(kCorpus)) {
    const std::string path = file.path().string();
    const std::string extension = file.path().extension().string();
    if (extension != ".zip" && extension != ".ZIP") continue;
    for (const quorvine::test::RawZipEntry& e : quorvine::test::zip_raw_entries(path)) {
      if (e.method != 1 && e.method != 6) continue;
      SCOPED_TRACE(path + ": " + e.name);
      const Unpacked got =
          e.method == 1
              ? unshrink(e.stored, e.size, e.size)
              : explode(e.stored, e.size,
                        ImplodeSettings::from_flags(static_cast<std::uint16_t>(e.flags)), e.size);
      const UnzipView view = unzip(path, e.name);
      ASSERT_TRUE(view.sound);
      EXPECT_EQ(got.outcome, Outcome::kComplete);
      EXPECT_EQ(got.bytes.size(), view.bytes.size());
      EXPECT_TRUE(got.bytes == view.bytes);
      ++decoded;
    }
  }
  // mfd12.zip alone holds nine imploded entries.
  EXPECT_GE(decoded, 9);
}

}  // namespace
}  // namespace quorvine::unpack
