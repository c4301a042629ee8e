// The three kinds of description a board shows for an upload, in the order
// Synchronet reads them (FILE_ID.ANS first, then FILE_ID.DIZ, then
// DESC.SDI), and how each is cut.
#ifndef QUORVINE_CLEAN_DESCRIPTION_KINDS_H_
#define QUORVINE_CLEAN_DESCRIPTION_KINDS_H_

#include <optional>
#include <string_view>

namespace quorvine::clean {

// How a description is cut.
enum class CutRule {
  kRewrap,      // cut, collapse, re-wrap (clean_description)
  kKeepLayout,  // line by line, every other byte kept (cut_keeping_layout)
  kAnsiRows,    // by whole rows of the ANSI screen (cut_ansi_rows)
};

enum class DescriptionKind { kFileIdAns, kFileIdDiz, kDescSdi };

struct DescriptionKindInfo {
  DescriptionKind kind;
  std::string_view name;  // as boards write it; matched without regard to case
};

// In the order boards read them.
inline constexpr DescriptionKindInfo kDescriptionKinds[] = {
    {DescriptionKind::kFileIdAns, "FILE_ID.ANS"},
    {DescriptionKind::kFileIdDiz, "FILE_ID.DIZ"},
    {DescriptionKind::kDescSdi, "DESC.SDI"},
};

// The kind of a file named `name` (no directory part), any case; none for
// another name.
std::optional<DescriptionKind> description_kind_of(std::string_view name);

// The rule a kind is cut by: FILE_ID.ANS by rows, DESC.SDI always keeping
// its layout (a one-line description a re-wrap would break), FILE_ID.DIZ by
// `diz_rule` (re-wrapped unless the sysop asked to keep layouts).
CutRule cut_rule_of(DescriptionKind kind, CutRule diz_rule);

}  // namespace quorvine::clean

#endif  // QUORVINE_CLEAN_DESCRIPTION_KINDS_H_
