#include "files/text_reader.h"

#include "base/description.h"

namespace quorvine::files {
namespace {

constexpr int kNul = 0;
constexpr int kLf = 10;
constexpr int kCr = 13;
constexpr int kSpace = 32;
constexpr int kQuote = 34;
constexpr int kComma = 44;

bool is_line_end(int byte) { return byte == kCr || byte == kLf; }

// `first`, a CR or an LF, ends the value; the other one of the two right
// after it belongs to the same line end (CR LF, LF CR).
void finish_line_end(ByteSource& source, int first) {
  int next = source.take();
  if (next != ByteSource::kEnd && next != (first == kCr ? kLf : kCr)) source.put_back();
}

void collect(std::string& value, int byte, Site site) {
  if (value.size() >= kMaxCollected) raise_error(kIllegalFunctionCall, site);
  value.push_back(static_cast<char>(byte));
}

std::string plain_value(std::string collected) {
  std::size_t start = collected.find_first_not_of("\t ");
  if (start == std::string::npos) return {};
  std::string_view rest(collected);
  rest.remove_prefix(start);
  if (rest.front() == '"') {
    rest.remove_prefix(1);
    return std::string(rest.substr(0, rest.find('"')));
  }
  std::size_t end = rest.find_last_not_of(' ');
  return std::string(rest.substr(0, end + 1));
}

}  // namespace

bool ByteSource::skip_prefix(std::string_view prefix) {
  if (pos_ != 0 || !data_left_) return false;
  if (len_ == 0) len_ = fill_(buffer_, kBufferSize);
  if (len_ < prefix.size() || std::string_view(buffer_, prefix.size()) != prefix) return false;
  pos_ = prefix.size();
  return true;
}

int ByteSource::take() {
  if (!data_left_) return kEnd;
  if (pos_ == len_) {
    len_ = fill_(buffer_, kBufferSize);
    pos_ = 0;
    if (len_ == 0) {
      data_left_ = false;
      return kEnd;
    }
  }
  unsigned char byte = static_cast<unsigned char>(buffer_[pos_]);
  if (byte == kEndMark) {
    data_left_ = false;
    return kEnd;
  }
  ++pos_;
  return byte;
}

bool at_end(ByteSource& source) {
  if (!source.data_left()) return true;
  if (source.take() == ByteSource::kEnd) return true;
  source.put_back();
  return false;
}

std::string read_field(ByteSource& source, Site site) {
  int c = source.take();
  if (c == ByteSource::kEnd) raise_error(kInputPastEnd, site);
  while (c == kSpace) {
    c = source.take();
    if (c == ByteSource::kEnd) raise_error(kInputPastEnd, site);
  }

  std::string value;
  if (c == kQuote) {
    for (c = source.take(); c != ByteSource::kEnd && c != kQuote; c = source.take()) {
      if (c != kNul) collect(value, c, site);
    }
    if (c == ByteSource::kEnd) return value;
    do {
      c = source.take();
    } while (c == kSpace);
    if (is_line_end(c)) {
      finish_line_end(source, c);
    } else if (c != ByteSource::kEnd && c != kComma) {
      source.put_back();
    }
    return value;
  }

  for (; c != ByteSource::kEnd && c != kComma; c = source.take()) {
    if (is_line_end(c)) {
      finish_line_end(source, c);
      break;
    }
    if (c != kNul) collect(value, c, site);
  }
  return plain_value(std::move(value));
}

std::string read_line(ByteSource& source, Site site) {
  int c = source.take();
  if (c == ByteSource::kEnd) raise_error(kInputPastEnd, site);
  std::string line;
  for (; c != ByteSource::kEnd; c = source.take()) {
    if (c == kNul) continue;
    if (is_line_end(c)) {
      finish_line_end(source, c);
      break;
    }
    collect(line, c, site);
  }
  return line;
}

}  // namespace quorvine::files
