// ZIP archives for tests, made at test time by Python's zipfile or by Info-ZIP
// zip (never stored in the tree), and a listing of an archive's directory
// that shows every entry's stored bytes, for comparing two archives.
#ifndef QUORVINE_TESTS_SUPPORT_ZIP_MAKER_H_
#define QUORVINE_TESTS_SUPPORT_ZIP_MAKER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/binary_run.h"

namespace quorvine::test {

enum class ZipMethod { kStored, kDeflated, kBzip2 };

struct ZipEntry {
  std::string name;  // ASCII, as stored
  std::string bytes;
  ZipMethod method = ZipMethod::kDeflated;
  // The entry's date and time (local time of the maker; whole seconds are
  // kept to two).
  int year = 1996, month = 3, day = 31, hour = 2, minute = 30, second = 10;
  std::uint32_t external = 0;  // external attributes; 0 keeps the maker's
  int patched_method = -1;     // >= 0: the method fields are rewritten to this
  // With a patched method, `bytes` are stored as they are (the method's
  // compressed data, made by hand) and these set the fields that describe
  // what they decode to: the flags, and the CRC and size of `decoded`.
  int patched_flags = -1;
  std::optional<std::string> decoded = std::nullopt;
};

struct ZipSpec {
  std::vector<ZipEntry> entries;
  std::string comment;  // the archive comment
  bool zip64 = false;   // every entry with ZIP64 headers
  // Bytes of a hole before the first entry (a self-extractor's stub that
  // takes no disk where holes are kept); every offset lies past it.
  std::uint64_t hole = 0;
};

// Writes `spec` at `path` with Python's zipfile. Throws std::runtime_error
// when Python fails.
void write_zip_python(const std::string& path, const ZipSpec& spec);

// Writes `spec` at `path` with Info-ZIP zip: the entries are made as files
// (with their times) in a scratch folder and added in order; `options` go
// before the archive's name (e.g. "-P", "secret"). Names with folders make
// those folders' entries too (unless "-D" is given).
void write_zip_infozip(const std::string& path, const ZipSpec& spec,
                       const std::vector<std::string>& options = {});

// Runs `argv` (argv[0] looked up in PATH) in `cwd`.
BinaryRun run_tool(const std::vector<std::string>& argv, const std::string& cwd = "/");

// One line per entry in archive order: name, method, CRC, sizes, date and
// time fields, attributes, flags (but the data-descriptor bit, whose use is
// the writer's choice), made-by, the entry comment's length, and a digest of
// the entry's stored (compressed) bytes; then the archive comment in hex.
// Throws when Python cannot read the archive.
std::vector<std::string> zip_listing(const std::string& path);

// An entry's compressed bytes as the archive stores them.
struct RawZipEntry {
  std::string name;  // raw bytes
  int method = 0;
  int flags = 0;
  std::uint64_t size = 0;  // the declared uncompressed size
  std::string stored;
};
// Every entry of the archive at `path`, read with Python. Throws when Python
// cannot read the archive.
std::vector<RawZipEntry> zip_raw_entries(const std::string& path);

// The bytes free for an unprivileged user in the file system of `dir`, as
// Python sees them.
std::uint64_t free_bytes(const std::string& dir);
// True when the file system of `dir` keeps a file's holes (a file of 1 GiB
// written as a hole takes next to no disk there).
bool keeps_holes(const std::string& dir);

// True when Python and zip are there to make fixtures.
bool zip_tools_present();

}  // namespace quorvine::test

#endif  // QUORVINE_TESTS_SUPPORT_ZIP_MAKER_H_
