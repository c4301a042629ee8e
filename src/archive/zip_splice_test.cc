#include "archive/zip_splice.h"

#include <gtest/gtest.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "archive/byte_fields.h"

namespace quorvine::archive {
namespace {

void put(std::string& out, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
}

std::uint32_t crc_of(const std::string& bytes) {
  return static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

struct Entry {
  std::string name;
  std::string data;         // stored
  std::uint16_t flags = 0;  // the local header's; the central one's lacks bits 12-15
  std::string before = {};  // bytes written in front of its local header
  bool descriptor = false;  // a signed data descriptor after the data
  std::string local_extra = {};
  std::string central_name = {};  // when not empty, the directory's name for it
};

struct Archive {
  std::string stub;
  std::vector<Entry> entries;
  std::string after_entries;  // between the last entry and the directory
  std::string comment;
  bool zip64 = false;  // ZIP64 end records and offsets in ZIP64 extra fields
};

// A stored archive laid out as `spec` says, as a writer that sets every
// field would.
std::string build(const Archive& spec) {
  std::string out = spec.stub;
  std::vector<std::uint64_t> locals;
  for (const Entry& e : spec.entries) {
    out += e.before;
    locals.push_back(out.size());
    out += "PK\3\4";
    put(out, 10, 2);
    put(out, e.flags | (e.descriptor ? 8 : 0), 2);
    put(out, 0, 2);
    put(out, 0x6000, 2);
    put(out, 0x5A21, 2);
    put(out, e.descriptor ? 0 : crc_of(e.data), 4);
    put(out, e.descriptor ? 0 : e.data.size(), 4);
    put(out, e.descriptor ? 0 : e.data.size(), 4);
    put(out, e.name.size(), 2);
    put(out, e.local_extra.size(), 2);
    out += e.name + e.local_extra + e.data;
    if (e.descriptor) {
      out += "PK\7\x08";
      put(out, crc_of(e.data), 4);
      put(out, e.data.size(), 4);
      put(out, e.data.size(), 4);
    }
  }
  out += spec.after_entries;
  const std::uint64_t directory_at = out.size();
  for (std::size_t i = 0; i < spec.entries.size(); ++i) {
    const Entry& e = spec.entries[i];
    const std::string name = e.central_name.empty() ? e.name : e.central_name;
    out += "PK\1\2";
    put(out, 0x031E, 2);
    put(out, spec.zip64 ? 45 : 10, 2);
    put(out, (e.flags & 0x0FFF) | (e.descriptor ? 8 : 0), 2);
    put(out, 0, 2);
    put(out, 0x6000, 2);
    put(out, 0x5A21, 2);
    put(out, crc_of(e.data), 4);
    put(out, e.data.size(), 4);
    put(out, e.data.size(), 4);
    put(out, name.size(), 2);
    put(out, spec.zip64 ? 12 : 0, 2);
    put(out, 4, 2);
    put(out, 0, 2);
    put(out, 1, 2);
    put(out, 0x81A40000, 4);
    put(out, spec.zip64 ? 0xFFFFFFFF : locals[i], 4);
    out += name;
    if (spec.zip64) {
      put(out, 0x0001, 2);
      put(out, 8, 2);
      put(out, locals[i], 8);
    }
    out += "note";
  }
  const std::uint64_t directory_size = out.size() - directory_at;
  if (spec.zip64) {
    const std::uint64_t record_at = out.size();
    out += "PK\6\6";
    put(out, 44, 8);
    put(out, 45, 2);
    put(out, 45, 2);
    put(out, 0, 8);
    put(out, spec.entries.size(), 8);
    put(out, spec.entries.size(), 8);
    put(out, directory_size, 8);
    put(out, directory_at, 8);
    out += "PK\6\7";
    put(out, 0, 4);
    put(out, record_at, 8);
    put(out, 1, 4);
  }
  out += "PK\5\6";
  put(out, 0, 4);
  put(out, spec.zip64 ? 0xFFFF : spec.entries.size(), 2);
  put(out, spec.zip64 ? 0xFFFF : spec.entries.size(), 2);
  put(out, spec.zip64 ? 0xFFFFFFFF : directory_size, 4);
  put(out, spec.zip64 ? 0xFFFFFFFF : directory_at, 4);
  put(out, spec.comment.size(), 2);
  out += spec.comment;
  return out;
}

ReadAt over(const std::string& bytes) {
  return [&bytes](std::uint64_t offset, std::size_t length) {
    return offset > bytes.size() ? std::string() : bytes.substr(offset, length);
  };
}

LayoutRead layout_of(const std::string& bytes, std::size_t comment_length) {
  return read_zip_layout(bytes.size(), comment_length, over(bytes));
}

// What libzip, checking consistency, reads of the archive: every entry's
// name and content, and the comment; nothing when it refuses the archive.
struct Read {
  std::map<std::string, std::string> contents;
  std::string comment;
};
std::optional<Read> libzip_read(const std::string& bytes) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  zip_t* zip = source == nullptr ? nullptr : zip_open_from_source(source, ZIP_CHECKCONS, &error);
  zip_error_fini(&error);
  if (zip == nullptr) {
    if (source != nullptr) zip_source_free(source);
    return std::nullopt;
  }
  Read read;
  for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
    const auto at = static_cast<zip_uint64_t>(i);
    zip_file_t* file = zip_fopen_index(zip, at, 0);
    if (file == nullptr) {
      zip_discard(zip);
      return std::nullopt;
    }
    std::string content(1 << 16, '\0');
    const zip_int64_t n = zip_fread(file, content.data(), content.size());
    zip_fclose(file);
    if (n < 0) {
      zip_discard(zip);
      return std::nullopt;
    }
    content.resize(static_cast<std::size_t>(n));
    read.contents[zip_get_name(zip, at, ZIP_FL_ENC_RAW)] = content;
  }
  int length = 0;
  const char* comment = zip_get_archive_comment(zip, &length, ZIP_FL_ENC_RAW);
  if (comment != nullptr) read.comment.assign(comment, static_cast<std::size_t>(length));
  zip_discard(zip);
  return read;
}

// The bytes of an entry's local header and data in `bytes` (through its layout).
std::string stored_extent(const std::string& bytes, const ZipLayout& layout, std::size_t entry) {
  const SplicedEntry& e = layout.entries[entry];
  return bytes.substr(e.central.local_offset, e.data_end - e.central.local_offset);
}

const Entry kReadme{"README.TXT", "read me\r\n"};
const Entry kDiz{"FILE_ID.DIZ", "Super Tool\r\nUploaded to The Night BBS\r\n"};
const Entry kTool{"bin/TOOL.EXE", std::string(300, 'x')};

Archive with(std::vector<Entry> entries) {
  Archive spec;
  spec.entries = std::move(entries);
  spec.comment = "The Night BBS";
  return spec;
}

// Every layout a board's uploads come in: each new entry reads back as its
// new bytes, every other entry's local header and data are the old bytes
// unchanged, and whatever else the case keeps stands where it stood.
TEST(ZipSpliceTest, EntriesAreReplacedAndEverythingElseIsCopiedRaw) {
  Entry reserved_bit = kReadme;
  reserved_bit.flags = 0x8006;  // a local header's reserved bit 15
  Entry after_junk = kTool;
  after_junk.before = "junk between entries";
  Entry streamed = kDiz;
  streamed.descriptor = true;
  Entry streamed_tool = kTool;
  streamed_tool.descriptor = true;
  Entry diz_extra = kDiz;
  diz_extra.local_extra = std::string("\x55\x54\x05\x00\x01\x00\x00\x00\x00", 9);
  Archive sfx = with({kReadme, kDiz, kTool});
  sfx.stub = "MZ a self-extractor's program";
  Archive trailing = with({kReadme, kDiz});
  trailing.after_entries = "bytes before the directory";
  Archive zip64 = with({kReadme, kDiz, kTool});
  zip64.zip64 = true;
  Entry second{"docs/file_id.diz", "Second copy\r\nUploaded to The Night BBS\r\n"};

  struct Case {
    const char* name;
    Archive spec;
    std::vector<std::size_t> replaced;
    std::vector<std::string> kept;  // byte runs of the old file found in the new one
  };
  const std::vector<Case> cases = {
      {"plain", with({kReadme, kDiz, kTool}), {1}, {}},
      {"reserved flag bit", with({reserved_bit, kDiz}), {1}, {}},
      {"bytes between entries", with({kReadme, kDiz, after_junk}), {1}, {"junk between entries"}},
      {"self-extractor", sfx, {1}, {}},
      {"bytes before the directory", trailing, {1}, {"bytes before the directory"}},
      {"data descriptors", with({streamed, kReadme, streamed_tool}), {0}, {}},
      {"local extra field", with({kReadme, diz_extra}), {1}, {}},
      {"ZIP64 records", zip64, {1}, {}},
      {"several copies", with({kDiz, kReadme, second}), {0, 2}, {}},
      {"description first", with({kDiz, kReadme}), {0}, {}},
      {"nothing replaced", with({kReadme, kDiz}), {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string old_bytes = build(c.spec);
    ASSERT_TRUE(libzip_read(old_bytes).has_value());
    const LayoutRead old_layout = layout_of(old_bytes, c.spec.comment.size());
    ASSERT_EQ(old_layout.problem, LayoutProblem::kNone);
    std::vector<std::string> texts;
    std::vector<NewContent> contents;
    texts.reserve(c.replaced.size());
    for (const std::size_t i : c.replaced) {
      texts.push_back("Cleaned " + std::to_string(i) + "\r\n");
      contents.push_back({i, texts.back()});
    }
    const std::optional<SplicePlan> plan = splice_entries(old_layout.layout, contents);
    ASSERT_TRUE(plan.has_value());
    const std::string new_bytes = apply_plan(*plan, old_bytes);

    const std::optional<Read> read = libzip_read(new_bytes);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->comment, c.spec.comment);
    const LayoutRead new_layout = layout_of(new_bytes, c.spec.comment.size());
    ASSERT_EQ(new_layout.problem, LayoutProblem::kNone);
    ASSERT_EQ(new_layout.layout.entries.size(), c.spec.entries.size());
    EXPECT_EQ(new_layout.layout.zip64, c.spec.zip64);
    EXPECT_EQ(new_bytes.substr(0, c.spec.stub.size()), c.spec.stub);
    for (std::size_t i = 0; i < c.spec.entries.size(); ++i) {
      const CentralEntry& now = new_layout.layout.entries[i].central;
      const CentralEntry& was = old_layout.layout.entries[i].central;
      EXPECT_EQ(now.name, was.name) << i;
      // Attributes, times and the entry comment stay in the directory.
      EXPECT_EQ(now.header.substr(4, 2), was.header.substr(4, 2)) << i;
      EXPECT_EQ(now.header.substr(12, 4), was.header.substr(12, 4)) << i;
      EXPECT_EQ(now.header.substr(36, 6), was.header.substr(36, 6)) << i;
      EXPECT_EQ(now.header.substr(now.header.size() - 4), "note") << i;
      const auto at = std::find(c.replaced.begin(), c.replaced.end(), i);
      if (at == c.replaced.end()) {
        EXPECT_EQ(stored_extent(new_bytes, new_layout.layout, i),
                  stored_extent(old_bytes, old_layout.layout, i))
            << i;
        EXPECT_EQ(read->contents.at(now.name), c.spec.entries[i].data) << i;
      } else {
        EXPECT_EQ(read->contents.at(now.name), texts[at - c.replaced.begin()]) << i;
        EXPECT_EQ(now.method, 8) << i;
        EXPECT_EQ(now.flags & 8, 0) << i;  // no descriptor: the sizes are in the header
        EXPECT_EQ(new_layout.layout.entries[i].local.substr(10, 4),
                  old_layout.layout.entries[i].local.substr(10, 4))
            << i;  // the local time and date fields as they were
      }
    }
    for (const std::string& run : c.kept) EXPECT_NE(new_bytes.find(run), std::string::npos) << run;
  }
}

TEST(ZipSpliceTest, ACommentAloneChangesOnlyTheEndRecord) {
  for (const bool zip64 : {false, true}) {
    SCOPED_TRACE(zip64);
    Archive spec = with({kReadme, kDiz});
    spec.zip64 = zip64;
    const std::string old_bytes = build(spec);
    const LayoutRead layout = layout_of(old_bytes, spec.comment.size());
    ASSERT_EQ(layout.problem, LayoutProblem::kNone);
    for (const std::string& comment :
         {std::string(), std::string("A new comment\r\n"), std::string(0xFFFF, 'c')}) {
      const std::optional<SplicePlan> plan = splice_comment(layout.layout, comment);
      ASSERT_TRUE(plan.has_value());
      const std::string new_bytes = apply_plan(*plan, old_bytes);
      const std::size_t before_end = old_bytes.size() - kZipEndSize - spec.comment.size();
      EXPECT_EQ(new_bytes.substr(0, before_end), old_bytes.substr(0, before_end));
      EXPECT_EQ(new_bytes.size(), before_end + kZipEndSize + comment.size());
      const std::optional<Read> read = libzip_read(new_bytes);
      ASSERT_TRUE(read.has_value());
      EXPECT_EQ(read->comment, comment);
      EXPECT_EQ(read->contents.at("FILE_ID.DIZ"), kDiz.data);
    }
    EXPECT_FALSE(splice_comment(layout.layout, std::string(0x10000, 'c')).has_value());
  }
}

TEST(ZipSpliceTest, LayoutsThatCannotBeSplicedSayWhy) {
  Entry misnamed = kDiz;
  misnamed.central_name = "FILE_ID.TXT";
  const std::string good = build(with({kReadme, kDiz}));
  std::string overlapping = good;
  // The second central header's offset pointing at the first entry.
  const LayoutRead layout = layout_of(good, 13);
  ASSERT_EQ(layout.problem, LayoutProblem::kNone);
  const std::uint64_t second = layout.layout.entries[1].central.central_offset;
  for (int i = 0; i < 4; ++i) overlapping[second + 42 + i] = '\0';
  std::string no_local = good;
  no_local[0] = 'X';

  struct Case {
    const char* name;
    std::string bytes;
    LayoutProblem want;
  };
  for (const Case& c :
       {Case{"names differ", build(with({kReadme, misnamed})), LayoutProblem::kNamesDiffer},
        Case{"overlap", overlapping, LayoutProblem::kOverlapping},
        Case{"no local header", no_local, LayoutProblem::kUnreadable},
        Case{"no directory", good.substr(0, 40), LayoutProblem::kUnreadable}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(layout_of(c.bytes, 13).problem, c.want);
  }
  // A replacement the layout has no entry for, or one entry given twice.
  EXPECT_FALSE(splice_entries(layout.layout, {{2, "x"}}).has_value());
  EXPECT_FALSE(splice_entries(layout.layout, {{1, "x"}, {1, "y"}}).has_value());
}

TEST(ZipSpliceTest, TheEndRecordsAreFoundByTheirCommentLength) {
  struct Case {
    std::string comment;
    std::optional<std::size_t> want;
  };
  for (const Case& c : {Case{"", 0}, Case{"plain", 5},
                        Case{std::string("PK\5\6", 4) + std::string(16, '\0') + "\x05", 21}}) {
    Archive spec = with({kReadme});
    spec.comment = c.comment;
    const std::string bytes = build(spec);
    EXPECT_EQ(end_comment_length(bytes.size(), over(bytes)), c.want) << c.comment;
  }
  const std::string nothing = "no archive here at all, not one end record";
  EXPECT_EQ(end_comment_length(nothing.size(), over(nothing)), std::nullopt);
}

}  // namespace
}  // namespace quorvine::archive
