#include "archive/entry_choice.h"

#include <gtest/gtest.h>

namespace quorvine::archive {
namespace {

TEST(ChooseDescription, RootFirstThenShallowerThenArchiveOrder) {
  struct Case {
    std::vector<std::string_view> names;
    std::optional<std::size_t> want;
  };
  const Case cases[] = {
      {{}, std::nullopt},
      {{"README.TXT", "FILE_ID.DIZ.BAK", "XFILE_ID.DIZ", "FILE_ID.OLD"}, std::nullopt},
      {{"A.EXE", "file_id.diz"}, 1},
      {{"docs/FILE_ID.DIZ", "File_Id.Diz"}, 1},       // the root wins over a folder
      {{"a/b/FILE_ID.DIZ", "c/file_id.diz"}, 1},      // a shallower folder wins
      {{"a\\b\\FILE_ID.DIZ", "c/d/FILE_ID.DIZ"}, 0},  // backslashes separate too
      {{"a\\FILE_ID.DIZ", "b/c/FILE_ID.DIZ"}, 0},
      {{"FILE_ID.DIZ", "file_id.diz"}, 0},  // equals: archive order
      {{"x/file_id.diz", "y/FILE_ID.DIZ"}, 0},
      {{"a//FILE_ID.DIZ", "b/c/FILE_ID.DIZ"}, 0},  // an empty component is no folder
      {{"FILE_ID.DIZ/", "x/FILE_ID.DIZ"}, 0},      // a folder of that name counts
  };
  for (const Case& c : cases) {
    EXPECT_EQ(choose_description(c.names), c.want)
        << (c.names.empty() ? "<none>" : std::string(c.names.front()));
  }
}

TEST(ChooseNestedZip, TheFirstZipByTheSameRule) {
  struct Case {
    std::vector<std::string_view> names;
    std::optional<std::size_t> want;
  };
  const Case cases[] = {
      {{"README.TXT", ".zip", "a.zipx", "zip"}, std::nullopt},
      {{"rel/ppx-glsa.zip", "rel/other.zip"}, 0},
      {{"rel/a.zip", "B.ZIP"}, 1},  // the root wins over a folder
  };
  for (const Case& c : cases) {
    EXPECT_EQ(choose_nested_zip(c.names), c.want) << std::string(c.names.front());
  }
}

TEST(IsUnsafeName, DotDotComponentsRootsAndDrives) {
  const std::pair<std::string_view, bool> cases[] = {
      {"FILE_ID.DIZ", false},       {"a/b/FILE_ID.DIZ", false},
      {"..FILE_ID.DIZ", false},     {"a/..b/FILE_ID.DIZ", false},
      {"../FILE_ID.DIZ", true},     {"a/../../FILE_ID.DIZ", true},
      {"a\\..\\FILE_ID.DIZ", true}, {"..", true},
      {"/FILE_ID.DIZ", true},       {"\\FILE_ID.DIZ", true},
      {"C:FILE_ID.DIZ", true},      {"c:\\FILE_ID.DIZ", true},
  };
  for (const auto& [name, unsafe] : cases) EXPECT_EQ(is_unsafe_name(name), unsafe) << name;
}

TEST(EntryKind, UnixModeDosAttributeAndTrailingSeparator) {
  struct Case {
    std::string_view name;
    std::uint32_t external;
    EntryKind want;
  };
  const Case cases[] = {
      {"FILE_ID.DIZ", 0, EntryKind::kFile},
      {"FILE_ID.DIZ", 0x20, EntryKind::kFile},  // archive bit
      {"FILE_ID.DIZ", 0100644u << 16, EntryKind::kFile},
      {"FILE_ID.DIZ", 0120777u << 16, EntryKind::kSymlink},
      {"FILE_ID.DIZ", 0040755u << 16, EntryKind::kDirectory},
      {"FILE_ID.DIZ", 0x10, EntryKind::kDirectory},  // MS-DOS directory bit
      {"FILE_ID.DIZ/", 0, EntryKind::kDirectory},
      {"FILE_ID.DIZ\\", 0, EntryKind::kDirectory},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(entry_kind(c.name, c.external), c.want) << c.name << " " << c.external;
  }
}

}  // namespace
}  // namespace quorvine::archive
