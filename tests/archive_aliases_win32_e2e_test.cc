// The archive mode's guards on Windows, where Win32 opens a name with trailing
// dots or spaces, in any case, as the file without them: an upload given under
// such an alias of a file the run writes or removes is left as it is, never
// deleted by the run's own steps.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/binary_run.h"
#include "support/scratch_dir.h"

namespace quorvine {
namespace {

void put(std::string& out, std::uint32_t value, int width) {
  for (int i = 0; i < width; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
}

// A stored ZIP archive of one FILE_ID.DIZ holding `text` (its CRC given).
std::string one_entry_zip(const std::string& text, std::uint32_t crc) {
  const std::string name = "FILE_ID.DIZ";
  std::string out = "PK\3\4";
  put(out, 10, 2);
  put(out, 0, 2);
  put(out, 0, 2);
  put(out, 0, 4);
  put(out, crc, 4);
  put(out, static_cast<std::uint32_t>(text.size()), 4);
  put(out, static_cast<std::uint32_t>(text.size()), 4);
  put(out, static_cast<std::uint32_t>(name.size()), 2);
  put(out, 0, 2);
  out += name + text;
  const auto directory_at = static_cast<std::uint32_t>(out.size());
  out += "PK\1\2";
  put(out, 10, 2);
  put(out, 10, 2);
  put(out, 0, 2);
  put(out, 0, 2);
  put(out, 0, 4);
  put(out, crc, 4);
  put(out, static_cast<std::uint32_t>(text.size()), 4);
  put(out, static_cast<std::uint32_t>(text.size()), 4);
  put(out, static_cast<std::uint32_t>(name.size()), 2);
  put(out, 0, 2);
  put(out, 0, 2);
  put(out, 0, 2);
  put(out, 0, 2);
  put(out, 0, 4);
  put(out, 0, 4);
  out += name;
  const auto directory_size = static_cast<std::uint32_t>(out.size()) - directory_at;
  out += "PK\5\6";
  put(out, 0, 4);
  put(out, 1, 2);
  put(out, 1, 2);
  put(out, directory_size, 4);
  put(out, directory_at, 4);
  put(out, 0, 2);
  return out;
}

TEST(ArchiveAliasesWin32, AnAliasOfARunFileIsLeftAsItIs) {
  test::ScratchDir root;
  for (const char* d : {"work", "upload", "files", "lists", "logs"}) root.make_dir(d);
  root.write("work/quorvine.cfg", root.path_of("upload") + "\r\n" + root.path_of("files") + "\r\n" +
                                      root.path_of("lists") + "\r\n" + root.path_of("logs") +
                                      "\\quorvine.log\r\nspare\r\n");
  root.write("lists/quorvine.bad", "Uploaded to The Night BBS\r\n");
  // "Tool\r\nUploaded to The Night BBS\r\n", its CRC-32.
  const std::string zip = one_entry_zip("Tool\r\nUploaded to The Night BBS\r\n", 0xE532C916u);
  struct Case {
    const char* file;   // where the archive is
    const char* given;  // the name it is given by
  };
  const Case cases[] = {
      {"upload\\FILE_ID.DIZ", "upload\\FILE_ID.DIZ."},
      {"upload\\FILE_ID.DIZ", "upload\\file_id.diz "},
      {"files\\FILE_ID.DIZ", "files\\FILE_ID.DIZ. ."},
      {"work\\file_id.old", "work\\FILE_ID.OLD."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    root.write(c.file, zip);
    const std::string given = root.path_of(c.given);
    test::RunOptions run;
    run.args = {"-C", root.path_of("work"), "--quiet", "--archive", given};
    const test::BinaryRun call =
        test::run_binary(test::quorvine_binary(), root.path_of("work"), run);
    EXPECT_EQ(call.status, 0) << call.errors;
    EXPECT_EQ(call.errors, given + ": left as it is: named like a work file of the run\n");
    EXPECT_EQ(root.read(c.file), zip);
  }
}

}  // namespace
}  // namespace quorvine
