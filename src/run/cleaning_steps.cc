#include "run/cleaning_steps.h"

#include "base/sites.h"
#include "clean/cp437.h"

namespace quorvine::run {

std::string ad_list_path(std::string_view list_dir) {
  std::string path(list_dir);
  join_checked(path, kAdListSuffix, sites::kCountOpen);
  return path;
}

std::string load_description(files::FileChannels& channels, std::string_view name,
                             const files::FileInHand* in_hand) {
  if (in_hand != nullptr) {
    channels.open_in_hand(name, *in_hand, kDescriptionChannel, files::Mode::kBinary,
                          sites::kLoadOpen);
  } else {
    channels.open_file(name, kDescriptionChannel, files::Mode::kBinary, sites::kLoadOpen);
  }
  const std::uint64_t length = channels.file_length(kDescriptionChannel);
  // A file of 64 KB or more is refused like one of 32 KB: never partly cleaned.
  if (length > kMaxDescriptionLength) raise_error(kIllegalFunctionCall, sites::kLoadOpen.plus(1));
  std::string text(static_cast<std::size_t>(length), ' ');
  channels.read_bytes(kDescriptionChannel, 1, text);
  channels.close_file(kDescriptionChannel);
  return text;
}

float count_ad_lines(files::FileChannels& channels, std::string_view list_dir,
                     std::optional<files::FileInHand>* counted) {
  channels.open_file(ad_list_path(list_dir), kListCountChannel, files::Mode::kInput,
                     sites::kCountOpen);
  if (counted != nullptr) channels.keep_bytes(kListCountChannel, kListKeptLimit);
  channels.skip_byte_order_mark(kListCountChannel);
  float total = 0;
  while (!channels.at_end(kListCountChannel)) {
    channels.read_field(kListCountChannel);
    total += 1;
  }
  if (counted != nullptr) *counted = channels.kept(kListCountChannel);
  channels.close_file(kListCountChannel);
  return total;
}

void ChannelListSource::start_pass(int) {
  cp437_form_.reset();
  if (counted_ != nullptr) {
    channels_.open_in_hand(ad_list_path(list_dir_), *counted_, kPassChannel, files::Mode::kInput,
                           sites::kPassOpen);
  } else {
    channels_.open_file(ad_list_path(list_dir_), kPassChannel, files::Mode::kInput,
                        sites::kPassOpen);
  }
  channels_.skip_byte_order_mark(kPassChannel);
}

bool ChannelListSource::next_line(std::string_view& line) {
  if (cp437_form_) {
    line_ = std::move(*cp437_form_);
    cp437_form_.reset();
    line = line_;
    return true;
  }
  if (channels_.at_end(kPassChannel)) return false;
  line_ = channels_.read_line(kPassChannel);
  if (clean::Utf8Line utf8 = clean::read_utf8_line(line_); utf8.kind == clean::Utf8Line::kMapped) {
    cp437_form_ = std::move(utf8.cp437);
  }
  line = line_;
  return true;
}

void ChannelListSource::end_pass(int) { channels_.close_file(kPassChannel); }

void NewDescriptionWriter::open() {
  channels_.open_file(kNewFileName, kNewDescriptionChannel, files::Mode::kOutput,
                      sites::kWriterOpen);
  opened_ = channels_.opened(kNewDescriptionChannel);
  written_.clear();
}

void NewDescriptionWriter::write(std::string_view line) {
  channels_.write_line(kNewDescriptionChannel, line);
  written_.append(line);
  written_.append("\r\n");
}

void NewDescriptionWriter::write_bytes(std::string_view bytes) {
  channels_.write_bytes(kNewDescriptionChannel, bytes);
  written_.append(bytes);
}

void NewDescriptionWriter::close() { channels_.close_file(kNewDescriptionChannel); }

}  // namespace quorvine::run
