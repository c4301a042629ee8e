#include "run/config.h"

#include "base/sites.h"
#include "files/file_channels.h"
#include "run/work_files.h"

namespace quorvine::run {

Config read_config(files::FileChannels& channels, bool* byte_order_mark) {
  channels.open_file(kConfigName, kConfigChannel, files::Mode::kInput, sites::kConfigOpen);
  const bool skipped = channels.skip_byte_order_mark(kConfigChannel);
  if (byte_order_mark != nullptr) *byte_order_mark = skipped;
  Config config;
  for (std::string* entry : {&config.search_dir, &config.target_dir, &config.list_dir,
                             &config.log_path, &config.spare_entry}) {
    *entry = channels.read_field(kConfigChannel);
  }
  channels.close_file(kConfigChannel);
  return config;
}

}  // namespace quorvine::run
