#include "run/config.h"

#include "files/file_channels.h"
#include "base/sites.h"

namespace quorvine::run {

Config read_config(files::FileChannels& channels) {
  constexpr int kChannel = 1;
  channels.open_file(kConfigName, kChannel, files::Mode::kInput, sites::kConfigOpen);
  Config config;
  for (std::string* entry : {&config.search_dir, &config.target_dir, &config.list_dir,
                             &config.log_path, &config.spare_entry}) {
    *entry = channels.read_field(kChannel);
  }
  channels.close_file(kChannel);
  return config;
}

}  // namespace quorvine::run
