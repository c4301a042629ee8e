#include "run/config.h"

#include "base/sites.h"
#include "files/file_channels.h"
#include "run/work_files.h"

namespace quorvine::run {

Config read_config(files::FileChannels& channels) {
  channels.open_file(kConfigName, kConfigChannel, files::Mode::kInput, sites::kConfigOpen);
  Config config;
  for (std::string* entry : {&config.search_dir, &config.target_dir, &config.list_dir,
                             &config.log_path, &config.spare_entry}) {
    *entry = channels.read_field(kConfigChannel);
  }
  channels.close_file(kConfigChannel);
  return config;
}

}  // namespace quorvine::run
