// The configuration reader on arbitrary "quorvine.cfg" bytes, through the real
// file layer in a private directory. It either yields five entries or fails
// with "Input past end of file" or "Illegal function call".
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "files/file_channels.h"
#include "files/text_reader.h"
#include "run/config.h"

namespace {

bool enter_private_directory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "qv-fuzz-XXXXXX").string();
  return ::mkdtemp(pattern.data()) != nullptr && ::chdir(pattern.c_str()) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = enter_private_directory();
  if (!ready) std::abort();
  {
    std::ofstream out("quorvine.cfg", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  quorvine::files::FileChannels channels;
  try {
    quorvine::run::Config config = quorvine::run::read_config(channels);
    for (const std::string* entry : {&config.search_dir, &config.target_dir, &config.list_dir,
                                     &config.log_path, &config.spare_entry}) {
      if (entry->size() > quorvine::files::kMaxCollected) std::abort();
    }
    if (channels.is_open(1)) std::abort();
  } catch (const quorvine::RunError& error) {
    if (error.number != quorvine::kInputPastEnd && error.number != quorvine::kIllegalFunctionCall) {
      std::abort();
    }
  }
  return 0;
}
