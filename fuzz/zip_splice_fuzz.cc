// The splice over arbitrary bytes taken as a ZIP archive: whatever layout the
// reader accepts is spliced, its first entry given new bytes and separately
// its comment, and the new archive must read back as a layout with the same
// entries under the same names, every untouched entry's local header and
// data the old bytes, and the comment as asked for.
#include <cstddef>
#include <cstdint>
#include <string>

#include "archive/zip_splice.h"

namespace {

namespace archive = quorvine::archive;

archive::ReadAt over(const std::string& bytes) {
  return [&bytes](std::uint64_t offset, std::size_t length) {
    return offset > bytes.size() ? std::string() : bytes.substr(offset, length);
  };
}

void check(bool holds) {
  if (!holds) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const auto comment = archive::end_comment_length(bytes.size(), over(bytes));
  if (!comment) return 0;
  const archive::LayoutRead old = archive::read_zip_layout(bytes.size(), *comment, over(bytes));
  if (old.problem != archive::LayoutProblem::kNone) return 0;
  const archive::ZipLayout& layout = old.layout;

  if (!layout.entries.empty()) {
    const auto plan = archive::splice_entries(layout, {{0, "Cleaned\r\n"}});
    if (plan) {
      const std::string spliced = archive::apply_plan(*plan, bytes);
      const archive::LayoutRead now =
          archive::read_zip_layout(spliced.size(), *comment, over(spliced));
      check(now.problem == archive::LayoutProblem::kNone);
      check(now.layout.entries.size() == layout.entries.size());
      for (std::size_t i = 0; i < layout.entries.size(); ++i) {
        const archive::SplicedEntry& was = layout.entries[i];
        const archive::SplicedEntry& is = now.layout.entries[i];
        check(is.central.name == was.central.name);
        if (i == 0) continue;
        check(spliced.substr(is.central.local_offset, is.data_end - is.central.local_offset) ==
              bytes.substr(was.central.local_offset, was.data_end - was.central.local_offset));
      }
    }
  }
  const auto plan = archive::splice_comment(layout, "New comment");
  check(plan.has_value());
  const std::string spliced = archive::apply_plan(*plan, bytes);
  check(spliced.compare(0, layout.end_at, bytes, 0, layout.end_at) == 0);
  check(spliced.substr(spliced.size() - 11) == "New comment");
  return 0;
}
