// The RAR reading over arbitrary bytes: written to a scratch file and read as
// a RAR 4 and a RAR 5 archive, every read stays within its bounds (a
// description is under 32,768 bytes and says it is read only) and leaves
// the file's bytes as they were. 7z is left out: libarchive's 7z reader sets
// aside memory by the counts a header claims (gigabytes of pages it never
// touches), which the fuzzer's allocation limit takes for a fault.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "archive/packed_archive.h"
#include "support/scratch_dir.h"

namespace {

namespace archive = quorvine::archive;

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "packed_fuzz: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const auto dir = std::make_unique<quorvine::test::ScratchDir>();
  const std::string input(reinterpret_cast<const char*>(data), size);
  dir->write("a.bin", input);
  for (const archive::ArchiveKind kind :
       {archive::ArchiveKind::kRar4, archive::ArchiveKind::kRar5}) {
    const archive::DescriptionEntry entry =
        archive::read_packed_description(dir->path_of("a.bin"), kind);
    check(entry.read_only, "a packed archive's description not marked read only");
    if (entry.usable()) {
      check(entry.bytes.size() < archive::kMaxDescriptionSize, "a description too large");
    } else {
      check(entry.bytes.empty(), "bytes kept with a reason");
    }
  }
  check(dir->read("a.bin").value() == input, "the archive was changed");
  return 0;
}
