#include "clean/kept_layout.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/literal_model.h"

namespace quorvine::clean {
namespace {

using Lines = std::vector<std::string>;
using namespace std::string_literals;

TEST(KeepLayout, CutsListedLinesAndKeepsEveryOtherByte) {
  const std::string long_line = std::string(80, 'L') + std::string(20, 'T');
  struct Case {
    const char* what;
    std::string bytes;
    Lines list;
    std::string want;
    bool cut;
  } cases[] = {
      {"a boxed line goes, the frame stays",
       "+--+\r\n|AD|\r\n|ok|\r\n+--+\r\n",
       {"|AD|"},
       "+--+\r\n|ok|\r\n+--+\r\n",
       true},
      {"what is left of a line stays as it is, spaces and all",
       "Hello AD  world \r\nB\r\n",
       {"AD"},
       "Hello   world \r\nB\r\n",
       true},
      {"only spaces left: the line is cut", "  AD  \r\nB", {"AD"}, "B", true},
      {"each line keeps its own line end", "A\nAD\rB\n\rAD\r\nC", {"AD"}, "A\nB\n\rC", true},
      {"a lone CR ends a line", "A\rAD\rB", {"AD"}, "A\rB", true},
      {"the last line has no line end", "A\r\nAD", {"AD"}, "A\r\n", true},
      {"byte 26 and what follows are kept and never searched",
       "AD\r\nX\r\n\x1a"
       "AD\r\n",
       {"AD"},
       "X\r\n\x1a"
       "AD\r\n",
       true},
      {"between kept lines a run leaves its first blank line",
       "A\r\n\r\nAD\r\n  \r\nB\r\n",
       {"AD"},
       "A\r\n\r\nB\r\n",
       true},
      {"a blank line after the cut one is the run's first blank",
       "A\r\nAD\r\n \r\n\r\nB",
       {"AD"},
       "A\r\n \r\nB",
       true},
      {"a run with no blank line leaves nothing", "A\r\nAD\r\nAD\r\nB", {"AD"}, "A\r\nB", true},
      {"a run at the start or the end goes whole",
       "\r\nAD\r\nA\r\n \r\nAD\r\n\r\n",
       {"AD"},
       "A\r\n",
       true},
      {"blank lines that touch no cut line stay",
       "A\r\n\r\n\r\nB\r\nAD\r\n",
       {"AD"},
       "A\r\n\r\n\r\nB\r\n",
       true},
      {"NUL bytes stay and are seen by the passes",
       "X\0Y AD\r\nA\0D\r\n"s,
       {"A\0D"s, "AD"},
       "X\0Y \r\n"s,
       true},
      {"a match never spans a line end",
       "A\r\nB\r\n",
       {"A\r\nB", "AB", "A B"},
       "A\r\nB\r\n",
       false},
      {"the passes cascade and run twice inside a line",
       "AABB\r\nAXAXYBYB\r\n",
       {"AB", "XY"},
       "AB\r\n",
       true},
      {"an empty list line stands for its literal",
       "fuckyouthisadschemeshit\r\nA",
       {""},
       "A",
       true},
      {"a list line stands for its first 80 bytes",
       long_line + "\r\nA",
       {long_line},
       std::string(20, 'T') + "\r\nA",
       true},
      {"nothing deleted: every byte stays", " \r\n\r\nA \n", {"B"}, " \r\n\r\nA \n", false},
      {"a deleted space counts as a cut", "A B\r\n", {" "}, "AB\r\n", true},
      {"an empty description", "", {"AD"}, "", false},
  };
  for (const Case& c : cases) {
    const KeptLayout got = cut_keeping_layout(c.bytes, c.list);
    EXPECT_EQ(got.bytes, c.want) << c.what;
    EXPECT_EQ(got.cut, c.cut) << c.what;
    EXPECT_EQ(literal::keep_layout(c.bytes, c.list), c.want) << c.what << " (literal model)";
  }
}

TEST(KeepLayout, SplitsAtTheReadersLineEnds) {
  struct Case {
    std::string text;
    std::vector<std::pair<std::string, std::string>> want;  // line, line end
  } cases[] = {
      {"", {}},
      {"A", {{"A", ""}}},
      {"A\r\n\r\n", {{"A", "\r\n"}, {"", "\r\n"}}},
      {"A\n\rB\r\rC\n\n", {{"A", "\n\r"}, {"B", "\r"}, {"", "\r"}, {"C", "\n"}, {"", "\n"}}},
      {"\r\r\n", {{"", "\r"}, {"", "\r\n"}}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<std::string, std::string>> got;
    for (const TextLine& line : split_reader_lines(c.text)) {
      got.emplace_back(c.text.substr(line.begin, line.size),
                       c.text.substr(line.begin + line.size, line.end_size));
    }
    EXPECT_EQ(got, c.want) << c.text;
  }
}

TEST(KeepLayout, ArchiveCommentsKeepTheirArtOrBecomeEmpty) {
  const struct {
    const char* what;
    std::string comment;
    std::string want;
    bool cut;
  } cases[] = {
      {"the board's lines go (and the blank line before them), the art stays",
       "\r\n  Metropoli BBS / Modem ...... (09)6214233\r\n\xb0\xb1\xb2 HELLO \xb2\xb1\xb0\r\n",
       "\xb0\xb1\xb2 HELLO \xb2\xb1\xb0\r\n", true},
      {"nothing but blank lines left: empty",
       "\r\n\r\n  Metropoli BBS / Modem ...... (09)6214233\r\n\r\r\n\x1a", "", true},
      {"a comment of blank lines alone, nothing cut, stays", "\r\n  \r\n", "\r\n  \r\n", false},
      {"no line end after the last line",
       "Extract with -d\r\n  Metropoli BBS / Modem ...... (09)6214233", "Extract with -d\r\n",
       true},
  };
  for (const auto& c : cases) {
    const KeptLayout got =
        cut_archive_comment(c.comment, {"  Metropoli BBS / Modem ...... (09)6214233"});
    EXPECT_EQ(got.bytes, c.want) << c.what;
    EXPECT_EQ(got.cut, c.cut) << c.what;
  }
}

// Hears what the screen hears.
class PassLog final : public CleaningObserver {
 public:
  void pass_started(int pass) override { passes.push_back(pass); }
  void line_done(std::string_view, std::size_t n) override { cuts += n; }
  void writing_started() override { ++writes; }
  std::vector<int> passes;
  std::size_t cuts = 0;
  int writes = 0;
};

TEST(KeepLayout, TheObserverSeesEachPassOnceForAllLines) {
  const Lines list = {"AD", "X"};
  VectorListSource source(list);
  PassLog log;
  const KeptLayout got = cut_keeping_layout("AD\r\nXAD\r\nB\r\nAD", source, log);
  EXPECT_EQ(got.bytes, "B\r\n");
  EXPECT_EQ(log.passes, (std::vector<int>{1, 2}));
  EXPECT_EQ(log.cuts, 4u);
  EXPECT_EQ(log.writes, 1);
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::filesystem::path corpus_dir() {
  return std::filesystem::path(QUORVINE_SOURCE_DIR) / ".." / "shared" / "corpus";
}

// Every box-art, frame and logo description of the corpus, with each of its
// lines listed in turn: that line goes (with its line end), every other line
// stays byte for byte.
TEST(KeepLayout, CorpusArtLosesOnlyTheListedLine) {
  const std::filesystem::path corpus = corpus_dir();
  std::ifstream manifest(corpus / "MANIFEST.tsv");
  if (!std::filesystem::is_directory(corpus / "diz") || !manifest) {
    GTEST_SKIP() << "SKIPPED: no corpus at " << corpus;
  }
  int files = 0;
  int lines_cut = 0;
  for (std::string row; std::getline(manifest, row);) {
    const std::string name = row.substr(0, row.find('\t'));
    const bool art = row.find("box") != std::string::npos ||
                     row.find("frame") != std::string::npos ||
                     row.find("art") != std::string::npos || row.find("logo") != std::string::npos;
    if (!art || !std::filesystem::is_regular_file(corpus / "diz" / name)) continue;
    const std::string bytes = read_file(corpus / "diz" / name);
    const std::string text = bytes.substr(0, bytes.find('\x1a'));
    const std::vector<TextLine> lines = split_reader_lines(text);
    ++files;
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
      const std::string line = text.substr(lines[i].begin, lines[i].size);
      auto blank = [&](std::size_t j) {
        return only_spaces(text.substr(lines[j].begin, lines[j].size));
      };
      if (line.size() > 80 || blank(i) || blank(i - 1) || blank(i + 1)) continue;
      // The line must occur nowhere else, inside another line either.
      bool elsewhere = false;
      for (std::size_t j = 0; j < lines.size(); ++j) {
        elsewhere = elsewhere || (j != i && text.substr(lines[j].begin, lines[j].size).find(line) !=
                                                std::string::npos);
      }
      if (elsewhere) continue;
      const std::string want = bytes.substr(0, lines[i].begin) +
                               bytes.substr(lines[i].begin + lines[i].size + lines[i].end_size);
      const KeptLayout got = cut_keeping_layout(bytes, {line});
      EXPECT_TRUE(got.cut) << name << " line " << i;
      EXPECT_EQ(got.bytes, want) << name << " line " << i;
      ++lines_cut;
    }
  }
  EXPECT_GT(files, 5);
  EXPECT_GT(lines_cut, 20);
  RecordProperty("art_descriptions", files);
  RecordProperty("lines_cut", lines_cut);
}

// Every description of the corpus with its real list: the cutter and the
// literal model agree byte for byte.
TEST(KeepLayout, CorpusMatchesTheLiteralModel) {
  const std::filesystem::path corpus = corpus_dir();
  if (!std::filesystem::is_directory(corpus / "diz") ||
      !std::filesystem::is_regular_file(corpus / "ad-lines.txt")) {
    GTEST_SKIP() << "SKIPPED: no corpus at " << corpus;
  }
  Lines list;
  const std::string list_bytes = read_file(corpus / "ad-lines.txt");
  for (std::size_t at = 0; at < list_bytes.size();) {
    const std::size_t end = list_bytes.find("\r\n", at);
    list.push_back(list_bytes.substr(at, end - at));
    at = end == std::string::npos ? list_bytes.size() : end + 2;
  }
  int cut = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus / "diz")) {
    const std::string bytes = read_file(entry.path());
    const KeptLayout got = cut_keeping_layout(bytes, list);
    EXPECT_EQ(got.bytes, literal::keep_layout(bytes, list)) << entry.path().filename();
    cut += got.cut;
  }
  EXPECT_GT(cut, 10);
}

// DESC.SDI, a one-line description that a re-wrap would break, is cut by
// the same rule: the corpus's loose one loses its listed line and nothing
// else; a one-line one with its byte 26 and no line end keeps both.
TEST(KeepLayout, DescSdi) {
  const std::filesystem::path sdi = corpus_dir() / "arc" / "DESC.SDI";
  if (!std::filesystem::is_regular_file(sdi)) GTEST_SKIP() << "SKIPPED: no corpus at " << sdi;
  const std::string bytes = read_file(sdi);
  const std::vector<TextLine> lines = split_reader_lines(bytes);
  ASSERT_GT(lines.size(), 2u);
  const std::string second = bytes.substr(lines[1].begin, lines[1].size);
  EXPECT_EQ(cut_keeping_layout(bytes, {second}).bytes,
            bytes.substr(0, lines[1].begin) + bytes.substr(lines[2].begin));
  const std::string one_line = "DirSize - Directory sizes,Win95 LFN,S.Carter\x1a";
  EXPECT_EQ(cut_keeping_layout(one_line, {"S.Carter"}).bytes,
            "DirSize - Directory sizes,Win95 LFN,\x1a");
}

}  // namespace
}  // namespace quorvine::clean
