#include "clean/ad_list.h"

#include <utility>

namespace quorvine::clean {

std::string ad_line_from_list_line(std::string_view list_line) {
  return std::string(ad_line_view(list_line));
}

AdLinePass::AdLinePass(std::string text) : AdLinePass(std::move(text), kSearchesBeforeFilter) {}

AdLinePass::AdLinePass(std::string text, std::size_t searches_before_filter)
    : text_(std::move(text)), searches_left_(searches_before_filter) {}

void AdLinePass::build_filter() { windows_.emplace(text_); }

std::string AdLinePass::take_text() { return std::exchange(text_, std::string()); }

}  // namespace quorvine::clean
