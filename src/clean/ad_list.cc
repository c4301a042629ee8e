#include "clean/ad_list.h"

#include <utility>

namespace quorvine::clean {

std::string_view ad_line_view(std::string_view list_line) {
  if (list_line.empty()) return kEmptyLineStandIn;
  return list_line.substr(0, kAdLineCut);
}

std::string ad_line_from_list_line(std::string_view list_line) {
  return std::string(ad_line_view(list_line));
}

AdLinePass::AdLinePass(std::string text) : AdLinePass(std::move(text), kSearchesBeforeFilter) {}

AdLinePass::AdLinePass(std::string text, std::size_t searches_before_filter)
    : text_(std::move(text)), searches_left_(searches_before_filter) {}

std::size_t AdLinePass::remove(std::string_view ad_line) {
  if (ad_line.empty() || ad_line.size() > text_.size()) return 0;
  if (ad_line.size() >= WindowSet::kWindow) {
    if (!windows_ && searches_left_ > 0) {
      --searches_left_;
    } else {
      if (!windows_) windows_.emplace(text_);
      if (!windows_->may_contain(ad_line)) return 0;
    }
  }
  return remover_.remove_all(text_, ad_line, windows_ ? &*windows_ : nullptr);
}

std::string AdLinePass::take_text() { return std::exchange(text_, std::string()); }

}  // namespace quorvine::clean
