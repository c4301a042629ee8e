#include "archive/zip_headers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace quorvine::archive {
namespace {

void put(std::string& out, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
}

struct Entry {
  std::string name;
  std::uint16_t time = 0;
  std::uint16_t date = 0;
};

// A stored archive of `entries` (one byte of data each) written the way
// common tools write one; with `zip64` the end record is saturated and the
// ZIP64 records and extra fields say where things are.
struct Built {
  std::string bytes;
  std::vector<CentralEntry> want;
};
Built build(const std::vector<Entry>& entries, const std::string& comment, bool zip64 = false) {
  Built b;
  std::string& out = b.bytes;
  out = "leading junk";  // a self-extractor's stub: offsets are absolute
  std::vector<std::uint64_t> locals;
  for (const Entry& e : entries) {
    locals.push_back(out.size());
    out += "PK\3\4";
    put(out, 10, 2);
    put(out, 0, 2);
    put(out, 0, 2);
    put(out, e.time, 2);
    put(out, e.date, 2);
    put(out, 0, 4);
    put(out, 1, 4);
    put(out, 1, 4);
    put(out, e.name.size(), 2);
    put(out, 0, 2);
    out += e.name + "x";
  }
  const std::uint64_t directory_at = out.size();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    b.want.push_back({e.name, e.time, e.date, out.size(), locals[i], 1});
    out += "PK\1\2";
    put(out, 45, 2);
    put(out, 45, 2);
    put(out, 0, 2);
    put(out, 0, 2);
    put(out, e.time, 2);
    put(out, e.date, 2);
    put(out, 0, 4);
    put(out, zip64 ? 0xFFFFFFFF : 1, 4);  // compressed size
    put(out, 1, 4);                       // uncompressed size
    put(out, e.name.size(), 2);
    put(out, zip64 ? 4 + 4 + 16 : 0, 2);
    put(out, 0, 2);
    put(out, 0, 2);
    put(out, 0, 2);
    put(out, 0, 4);
    put(out, zip64 ? 0xFFFFFFFF : locals[i], 4);
    out += e.name;
    if (zip64) {
      put(out, 0x5455, 2);  // another field first
      put(out, 0, 2);
      put(out, 0x0001, 2);
      put(out, 16, 2);
      put(out, 1, 8);  // the compressed size, then the offset
      put(out, locals[i], 8);
    }
  }
  const std::uint64_t directory_size = out.size() - directory_at;
  if (zip64) {
    const std::uint64_t record_at = out.size();
    out += "PK\6\6";
    put(out, 44, 8);
    put(out, 45, 2);
    put(out, 45, 2);
    put(out, 0, 4);
    put(out, 0, 4);
    put(out, entries.size(), 8);
    put(out, entries.size(), 8);
    put(out, directory_size, 8);
    put(out, directory_at, 8);
    out += "PK\6\7";
    put(out, 0, 4);
    put(out, record_at, 8);
    put(out, 1, 4);
  }
  out += "PK\5\6";
  put(out, 0, 2);
  put(out, 0, 2);
  put(out, zip64 ? 0xFFFF : entries.size(), 2);
  put(out, zip64 ? 0xFFFF : entries.size(), 2);
  put(out, zip64 ? 0xFFFFFFFF : directory_size, 4);
  put(out, zip64 ? 0xFFFFFFFF : directory_at, 4);
  put(out, comment.size(), 2);
  out += comment;
  return b;
}

ReadAt over(const std::string& bytes) {
  return [&bytes](std::uint64_t offset, std::size_t length) {
    return offset > bytes.size() ? std::string() : bytes.substr(offset, length);
  };
}

std::optional<std::vector<CentralEntry>> parse(const std::string& bytes,
                                               std::size_t comment_length) {
  return read_central_directory(bytes.size(), comment_length, over(bytes));
}

void expect_entries(const std::optional<std::vector<CentralEntry>>& got,
                    const std::vector<CentralEntry>& want) {
  ASSERT_TRUE(got.has_value());
  ASSERT_EQ(got->size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ((*got)[i].name, want[i].name) << i;
    EXPECT_EQ((*got)[i].dos_time, want[i].dos_time) << i;
    EXPECT_EQ((*got)[i].dos_date, want[i].dos_date) << i;
    EXPECT_EQ((*got)[i].central_offset, want[i].central_offset) << i;
    EXPECT_EQ((*got)[i].local_offset, want[i].local_offset) << i;
    EXPECT_EQ((*got)[i].compressed_size, want[i].compressed_size) << i;
  }
}

const std::vector<Entry> kEntries = {
    {"README.TXT", 0x0000, 0x0000},       // 1980-00-00 00:00:00
    {"dir/FILE_ID.DIZ", 0xCFBF, 0x285F},  // 2000-02-31 25:61:62
    {"TOOL.EXE", 0x6000, 0x5A21},
};

TEST(ZipHeadersTest, ReadsEveryEntryOfTheDirectory) {
  // A fake end record in the comment, whose own comment length reaches the
  // end of the file just as the real one's does.
  std::string fake = "BBS ad PK\5\6";
  fake += std::string(16, '\0');
  fake += std::string("\2\0zz", 4);
  const struct {
    const char* label;
    std::string comment;
    bool zip64;
  } cases[] = {
      {"plain", "", false},
      {"comment", "Visit The Night BBS", false},
      {"fake end record in the comment", fake, false},
      {"zip64", "", true},
      {"zip64 with a comment", "ad", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const Built b = build(kEntries, c.comment, c.zip64);
    expect_entries(parse(b.bytes, c.comment.size()), b.want);
  }
  expect_entries(parse(build({}, "").bytes, 0), {});
}

TEST(ZipHeadersTest, AnArchiveThatDoesNotHoldTogetherGivesNothing) {
  const Built plain = build(kEntries, "ad");
  const Built zip64 = build(kEntries, "", true);
  const std::size_t end = plain.bytes.size() - 2 - 22;
  const std::size_t directory = plain.want[0].central_offset;
  const std::size_t zip64_end = zip64.bytes.size() - 22;
  const std::size_t record = zip64_end - 20 - 56;
  const struct {
    const char* label;
    const Built* base;
    std::function<void(std::string&)> damage;
    std::size_t comment_length;
  } cases[] = {
      {"comment length other than the archive's", &plain, [](std::string&) {}, 3},
      {"comment longer than the file", &plain, [](std::string&) {}, 60000},
      {"no end record there", &plain, [&](std::string& s) { s[end + 3] = 7; }, 2},
      {"second disk", &plain, [&](std::string& s) { s[end + 4] = 1; }, 2},
      {"one entry more", &plain, [&](std::string& s) { s[end + 10] = 4; }, 2},
      {"one entry less", &plain, [&](std::string& s) { s[end + 10] = 2; }, 2},
      {"count beyond the directory", &plain, [&](std::string& s) { s[end + 11] = 0x7F; }, 2},
      {"directory past the end record", &plain,
       [&](std::string& s) { s[end + 12] = static_cast<char>(0xF0); }, 2},
      {"directory offset past the file", &plain, [&](std::string& s) { s[end + 19] = 0x7F; }, 2},
      {"no central header signature", &plain, [&](std::string& s) { s[directory + 2] = 9; }, 2},
      {"name running past the directory", &plain, [&](std::string& s) { s[directory + 29] = 0x7F; },
       2},
      {"local header inside the directory", &plain,
       [&](std::string& s) { s[directory + 44] = 0x7F; }, 2},
      {"zip64 record offset past the locator", &zip64,
       [&](std::string& s) { s[zip64_end - 20 + 15] = 0x7F; }, 0},
      {"zip64 record without its signature", &zip64, [&](std::string& s) { s[record + 3] = 9; }, 0},
      {"zip64 directory size huge", &zip64, [&](std::string& s) { s[record + 47] = 0x7F; }, 0},
      {"zip64 extra field too short", &zip64,
       [&](std::string& s) { s[zip64.want[0].central_offset + 46 + 10 + 4 + 2] = 8; }, 0},
  };
  ASSERT_TRUE(parse(plain.bytes, 2).has_value());
  ASSERT_TRUE(parse(zip64.bytes, 0).has_value());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::string bytes = c.base->bytes;
    c.damage(bytes);
    EXPECT_FALSE(parse(bytes, c.comment_length).has_value());
  }
  EXPECT_FALSE(parse("PK\5\6", 0).has_value());
  EXPECT_FALSE(read_central_directory(plain.bytes.size(), 2, [](std::uint64_t, std::size_t) {
                 return std::string();
               }).has_value());
}

TEST(ZipHeadersTest, EntriesThatShareBytesOrReachTheDirectoryOverlap) {
  for (bool zip64 : {false, true}) {
    SCOPED_TRACE(zip64 ? "zip64" : "plain");
    const Built b = build(kEntries, "", zip64);
    const std::vector<CentralEntry> apart = *parse(b.bytes, 0);
    const struct {
      const char* label;
      std::function<void(std::vector<CentralEntry>&)> change;
      EntryLayout layout;
    } cases[] = {
        {"as built", [](auto&) {}, EntryLayout::kApart},
        {"listed out of order", [](auto& e) { std::swap(e[0], e[2]); }, EntryLayout::kApart},
        {"bytes after the data (a data descriptor)", [](auto& e) { e[0].compressed_size = 0; },
         EntryLayout::kApart},
        {"two entries at one offset", [](auto& e) { e[2].local_offset = e[0].local_offset; },
         EntryLayout::kOverlapping},
        {"data into the next header", [](auto& e) { e[0].compressed_size = 2; },
         EntryLayout::kOverlapping},
        {"data into the directory", [](auto& e) { e[2].compressed_size = 2; },
         EntryLayout::kOverlapping},
        {"data past every offset", [](auto& e) { e[1].compressed_size = ~0ull; },
         EntryLayout::kOverlapping},
        {"no local header there", [](auto& e) { e[1].local_offset = 1; }, EntryLayout::kUnreadable},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.label);
      std::vector<CentralEntry> entries = apart;
      c.change(entries);
      EXPECT_EQ(entry_layout(entries, over(b.bytes)), c.layout);
    }
  }
}

TEST(ZipHeadersTest, TellsALocalHeaderOfItsEntry) {
  const Built b = build(kEntries, "");
  const std::string at = b.bytes.substr(b.want[1].local_offset, kLocalHeaderSize + 15);
  EXPECT_TRUE(is_local_header_of(at, "dir/FILE_ID.DIZ"));
  EXPECT_FALSE(is_local_header_of(at, "dir/FILE_ID.DIX"));
  EXPECT_FALSE(is_local_header_of(at, "README.TXT"));
  EXPECT_FALSE(is_local_header_of(at.substr(0, kLocalHeaderSize + 14), "dir/FILE_ID.DIZ"));
  EXPECT_FALSE(is_local_header_of(b.bytes.substr(b.want[1].central_offset, 70), "dir/FILE_ID.DIZ"));
}

TEST(ZipHeadersTest, DosFieldsAreNormalisedAsMktimeDoesUnderUtc) {
  const struct {
    int year, month, day, hour, minute, second;
  } cases[] = {
      {1980, 1, 1, 0, 0, 0},     {1980, 0, 0, 0, 0, 0},      {2000, 2, 31, 25, 61, 62},
      {2000, 2, 29, 12, 30, 58}, {2107, 15, 31, 31, 63, 62}, {1999, 13, 0, 0, 0, 0},
      {2038, 1, 19, 3, 14, 8},   {2100, 2, 29, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day << " " << c.hour
                                    << ":" << c.minute << ":" << c.second);
    const auto date = static_cast<std::uint16_t>((c.year - 1980) << 9 | c.month << 5 | c.day);
    const auto time = static_cast<std::uint16_t>(c.hour << 11 | c.minute << 5 | c.second / 2);
    using namespace std::chrono;
    const year_month month = year{c.year} / January + months{c.month - 1};
    const auto want = sys_days{month / 1} + days{c.day - 1} + hours{c.hour} + minutes{c.minute} +
                      seconds{c.second};
    EXPECT_EQ(dos_fields_as_utc(time, date), want.time_since_epoch().count());
  }
}

}  // namespace
}  // namespace quorvine::archive
