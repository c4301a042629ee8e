#include "run/cleaning_steps.h"

#include "clean/ad_list.h"
#include "clean/description_writer.h"
#include "base/sites.h"

namespace quorvine::run {
namespace {

constexpr int kListCountChannel = 1;
constexpr int kDescriptionChannel = 3;
constexpr int kNewDescriptionChannel = 4;
constexpr int kPassChannel = 15;

}  // namespace

std::string ad_list_path(std::string_view list_dir) {
  std::string path(list_dir);
  join_checked(path, "\\quorvine.bad", sites::kCountOpen);
  return path;
}

std::string load_description(files::FileChannels& channels, std::string_view entry) {
  channels.open_file(entry, kDescriptionChannel, files::Mode::kBinary, sites::kLoadOpen);
  std::uint32_t length = channels.file_length(kDescriptionChannel);
  // A file of 64 KB or more is refused like one of 32 KB: never partly cleaned.
  if (length > kMaxDescriptionLength) raise_error(kIllegalFunctionCall, sites::kLoadOpen.plus(1));
  std::string text(length, ' ');
  channels.read_bytes(kDescriptionChannel, 1, text);
  channels.close_file(kDescriptionChannel);
  return text;
}

float count_ad_lines(files::FileChannels& channels, std::string_view list_dir) {
  channels.open_file(ad_list_path(list_dir), kListCountChannel, files::Mode::kInput,
                     sites::kCountOpen);
  float total = 0;
  while (!channels.at_end(kListCountChannel)) {
    channels.read_field(kListCountChannel);
    total += 1;
  }
  channels.close_file(kListCountChannel);
  return total;
}

std::string remove_ad_lines(files::FileChannels& channels, std::string_view list_dir,
                            std::string text, PassObserver& observer) {
  for (int pass = 1; pass <= 2; ++pass) {
    observer.pass_started(pass);
    channels.open_file(ad_list_path(list_dir), kPassChannel, files::Mode::kInput, sites::kPassOpen);
    clean::AdLinePass removal(std::move(text));
    while (!channels.at_end(kPassChannel)) {
      std::string list_line = channels.read_line(kPassChannel);
      observer.line_started();
      removal.remove(clean::ad_line_view(list_line));
      observer.line_done();
    }
    channels.close_file(kPassChannel);
    text = removal.take_text();
  }
  return text;
}

void write_new_description(files::FileChannels& channels, std::string_view text) {
  channels.open_file(kNewDescriptionName, kNewDescriptionChannel, files::Mode::kOutput,
                     sites::kWriterOpen);
  clean::for_each_wrapped_line(
      text, [&](std::string_view line) { channels.write_line(kNewDescriptionChannel, line); });
  channels.close_file(kNewDescriptionChannel);
}

}  // namespace quorvine::run
