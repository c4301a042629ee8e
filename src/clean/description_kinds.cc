#include "clean/description_kinds.h"

namespace quorvine::clean {
namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

}  // namespace

std::optional<DescriptionKind> description_kind_of(std::string_view name) {
  for (const DescriptionKindInfo& info : kDescriptionKinds) {
    if (same_name(name, info.name)) return info.kind;
  }
  return std::nullopt;
}

CutRule cut_rule_of(DescriptionKind kind, CutRule diz_rule) {
  switch (kind) {
    case DescriptionKind::kFileIdAns:
      return CutRule::kAnsiRows;
    case DescriptionKind::kDescSdi:
      return CutRule::kKeepLayout;
    case DescriptionKind::kFileIdDiz:
      break;
  }
  return diz_rule;
}

}  // namespace quorvine::clean
