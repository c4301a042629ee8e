#include "files/text_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace quorvine::files {
namespace {

using std::string_literals::operator""s;

constexpr Site kSite{0x1234, 0x0010};

// A byte source over fixed bytes, handed out in chunks of `chunk` bytes to
// exercise refills in the middle of values.
ByteSource source_of(const std::string& bytes, std::size_t chunk = ByteSource::kBufferSize) {
  auto pos = std::make_shared<std::size_t>(0);
  return ByteSource([bytes, pos, chunk](char* buffer, std::size_t capacity) {
    std::size_t n = std::min({capacity, chunk, bytes.size() - *pos});
    std::copy_n(bytes.data() + *pos, n, buffer);
    *pos += n;
    return n;
  });
}

// Reads fields until the end test reports the end.
std::vector<std::string> all_fields(const std::string& bytes, std::size_t chunk = 512) {
  ByteSource source = source_of(bytes, chunk);
  std::vector<std::string> fields;
  while (!at_end(source)) fields.push_back(read_field(source, kSite));
  return fields;
}

std::vector<std::string> all_lines(const std::string& bytes, std::size_t chunk = 512) {
  ByteSource source = source_of(bytes, chunk);
  std::vector<std::string> lines;
  while (!at_end(source)) lines.push_back(read_line(source, kSite));
  return lines;
}

using Strings = std::vector<std::string>;

TEST(FieldReader, Layouts) {
  struct Case {
    std::string bytes;
    Strings want;
  } cases[] = {
      {"C:\\a\r\nb\r\n", {"C:\\a", "b"}},
      {"one,two,three\r\n", {"one", "two", "three"}},
      {"one\r\ntwo\r\n\r\nfour", {"one", "two", "", "four"}},
      {"  lead and trail  \r\n", {"lead and trail"}},
      {"tab at end\t\r\n", {"tab at end\t"}},
      {"\t  \tafter tabs\r\n", {"after tabs"}},
      {"\"a, b  c\"  ,next\r\n", {"a, b  c", "next"}},
      {"\"quoted\"  \r\nnext", {"quoted", "next"}},
      {"\"open quote to end", {"open quote to end"}},
      {"\"q\"x\r\n", {"q", "x"}},
      {"\"in\r\nquotes\"\r\n", {"in\r\nquotes"}},
      {"\t\"tab then quote\" rest\r\n", {"tab then quote"}},
      {"a\"b\r\n", {"a\"b"}},
      // Every kind of line end, read left to right.
      {"lf\nonly\nlines\n", {"lf", "only", "lines"}},
      {"a\r\nb\nc\rd\n\re", {"a", "b", "c", "d", "e"}},
      {"a\n\n\r\r\nb", {"a", "", "", "b"}},
      {"end\n\r", {"end"}},
      {"end\n\n", {"end", ""}},
      {"a\r\0\nb"s, {"a", "", "b"}},
      {"  \nx\n", {"", "x"}},
      {"tab\t \n", {"tab\t"}},
      {"a,\nb", {"a", "", "b"}},
      {"\"in\nquotes\"  \n\rnext\n", {"in\nquotes", "next"}},
      {"\"q\"\n,x", {"q", "", "x"}},
      {"cr\rno lf", {"cr", "no lf"}},
      {"end\r\n\r\n", {"end", ""}},
      {"before\x1a"
       "after\r\n",
       {"before"}},
      {"", {}},
      {"\x1a"
       "hidden",
       {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(all_fields(c.bytes), c.want) << c.bytes;
    EXPECT_EQ(all_fields(c.bytes, 1), c.want) << "one byte at a time: " << c.bytes;
  }
}

TEST(FieldReader, NulInsideLiteral) {
  std::string bytes("nul\0byte\r\n", 10);
  EXPECT_EQ(all_fields(bytes), Strings{"nulbyte"});
}

TEST(FieldReader, SpacesAfterLastLineEndArePastEnd) {
  for (std::string line_end : Strings{"\r\n", "\n", "\n\r", "\r"}) {
    SCOPED_TRACE(testing::PrintToString(line_end));
    ByteSource source = source_of("entry" + line_end + "   ");
    EXPECT_EQ(read_field(source, kSite), "entry");
    EXPECT_FALSE(at_end(source));
    try {
      read_field(source, kSite);
      FAIL() << "no error";
    } catch (const RunError& e) {
      EXPECT_EQ(e.number, kInputPastEnd);
      EXPECT_EQ(e.site, kSite);
    }
    EXPECT_TRUE(at_end(source));
  }
}

TEST(FieldReader, ReadingAtTheEndIsPastEnd) {
  ByteSource source = source_of("a");
  EXPECT_EQ(read_field(source, kSite), "a");
  EXPECT_TRUE(at_end(source));
  EXPECT_THROW(read_field(source, kSite), RunError);
}

TEST(LineReader, Lines) {
  struct Case {
    std::string bytes;
    Strings want;
  } cases[] = {
      {"one, two \r\n\"three\"\r\n", {"one, two ", "\"three\""}},
      {"  lead\t\r\n", {"  lead\t"}},
      {"unix\nlines\n", {"unix", "lines"}},
      {"a\n\rb\r\nc\rd\ne", {"a", "b", "c", "d", "e"}},
      {"a\n\n\r\r\nb", {"a", "", "", "b"}},
      {"a\r\0\nb"s, {"a", "", "b"}},
      {"\"in\nquotes\"\n", {"\"in", "quotes\""}},
      {"last without end", {"last without end"}},
      {"\r\n\r\n", {"", ""}},
      {"a\rb\r\n", {"a", "b"}},
      {"x\x1ay\r\n", {"x"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(all_lines(c.bytes), c.want) << c.bytes;
    EXPECT_EQ(all_lines(c.bytes, 3), c.want) << "three bytes at a time: " << c.bytes;
  }
  EXPECT_EQ(all_lines(std::string("n\0ul\r\n", 6)), Strings{"nul"});
}

TEST(ByteSource, SkipsAPrefixOnlyAtTheStart) {
  struct Case {
    std::string bytes;
    bool skipped;
    Strings lines;
  } cases[] = {
      {"\xEF\xBB\xBF"
       "A\r\nB",
       true,
       {"A", "B"}},
      {"\xEF\xBB\xBF", true, {}},
      {"\xEF\xBB"
       "A",
       false,
       {"\xEF\xBB"
        "A"}},
      {"A\xEF\xBB\xBF", false, {"A\xEF\xBB\xBF"}},
      {"", false, {}},
  };
  for (const Case& c : cases) {
    ByteSource source = source_of(c.bytes, 512);
    EXPECT_EQ(source.skip_prefix(kByteOrderMark), c.skipped) << c.bytes;
    Strings lines;
    while (!at_end(source)) lines.push_back(read_line(source, kSite));
    EXPECT_EQ(lines, c.lines) << c.bytes;
  }
  // Once reading has begun, nothing is skipped.
  ByteSource source = source_of("A\xEF\xBB\xBF", 512);
  source.take();
  EXPECT_FALSE(source.skip_prefix("\xEF\xBB\xBF"));
}

TEST(EndTest, OneByteOfAnyKindIsMoreData) {
  for (std::string rest : Strings{"\n", "\r", std::string(1, '\0'), " "}) {
    ByteSource source = source_of("a\r\n" + rest);
    read_line(source, kSite);
    EXPECT_FALSE(at_end(source)) << static_cast<int>(rest[0]);
  }
}

TEST(Readers, CollectionLimit) {
  std::string longest(kMaxCollected, 'x');
  EXPECT_EQ(all_lines(longest + "\r\n"), Strings{longest});
  EXPECT_EQ(all_fields(longest + "\r\n"), Strings{longest});
  for (bool lines : {true, false}) {
    ByteSource source = source_of(longest + "y\r\n");
    try {
      lines ? read_line(source, kSite) : read_field(source, kSite);
      FAIL() << "no error";
    } catch (const RunError& e) {
      EXPECT_EQ(e.number, kIllegalFunctionCall);
    }
  }
  // Trailing spaces count before the trimming.
  ByteSource source = source_of(std::string(kMaxCollected - 1, 'x') + "  \r\n");
  EXPECT_THROW(read_field(source, kSite), RunError);
}

}  // namespace
}  // namespace quorvine::files
