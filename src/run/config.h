// The five entries of "quorvine.cfg", read once at the start of the run.
#ifndef QUORVINE_RUN_CONFIG_H_
#define QUORVINE_RUN_CONFIG_H_

#include <string>

namespace quorvine::files {
class FileChannels;
}

namespace quorvine::run {

struct Config {
  std::string search_dir;   // where FILE_ID.DIZ is looked for and written back
  std::string target_dir;   // second directory: old FILE_ID.DIZ deleted, new one copied
  std::string list_dir;     // holds "quorvine.bad"
  std::string log_path;     // the processing log, file name included
  std::string spare_entry;  // read and never used
};

// Reads the five entries of "quorvine.cfg" in the current directory on
// channel 1 with the field reader, then closes the channel. A missing file
// fails with "File not found", fewer than five entries with "Input past end of
// file" at the first missing one. Values are not checked. A UTF-8
// byte-order mark at the file's start is passed; `byte_order_mark`, when
// given, says whether there was one.
Config read_config(files::FileChannels& channels, bool* byte_order_mark = nullptr);

}  // namespace quorvine::run

#endif  // QUORVINE_RUN_CONFIG_H_
