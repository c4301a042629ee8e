#include "archive/description_copies.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "archive/entry_choice.h"

namespace quorvine::archive {

std::string too_many_copies(std::size_t copies, std::string_view member) {
  return "holds " + std::to_string(copies) + " copies of " + std::string(member);
}

std::string no_member(std::string_view member) { return "no " + std::string(member); }

GatheredCopies gather_copies(const std::vector<std::string_view>& names, std::string_view member,
                             const std::function<bool(std::size_t)>& is_folder,
                             const std::function<void(std::size_t, DescriptionEntry&)>& read) {
  GatheredCopies gathered;
  const auto left = [&](std::string reason) {
    gathered.description.left_as_it_is = reason;
    gathered.copies.left_as_it_is = std::move(reason);
    return gathered;
  };
  const std::optional<std::size_t> chosen = choose_description(names, member);
  if (!chosen) return left(no_member(member));
  std::vector<std::size_t> found;
  for (const std::size_t i : description_copies(names, member)) {
    if (i == *chosen || !is_folder(i)) found.push_back(i);
  }
  if (found.size() > kMaxDescriptionCopies) return left(too_many_copies(found.size(), member));
  // The chosen copy is read first, so its reason is the one given.
  std::stable_partition(found.begin(), found.end(), [&](std::size_t i) { return i == *chosen; });
  std::vector<DescriptionEntry> entries(found.size());
  for (std::size_t k = 0; k < found.size(); ++k) {
    entries[k].name = names[found[k]];
    read(found[k], entries[k]);
    if (!entries[k].usable()) {
      gathered.description.name = names[*chosen];
      return left(entries[k].left_as_it_is);
    }
  }
  gathered.description = entries[0];
  // Back into archive order.
  std::vector<std::size_t> order(found.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return found[a] < found[b]; });
  for (const std::size_t k : order) {
    if (k == 0) gathered.copies.chosen = gathered.copies.copies.size();
    gathered.copies.copies.push_back(std::move(entries[k]));
    gathered.entries.push_back(found[k]);
  }
  return gathered;
}

}  // namespace quorvine::archive
