// What the resolution of names asks of a view of held directories (the
// store's NameScope): the host resolves a name component by component and
// lets the view answer for the directories it holds.
#ifndef QUORVINE_HOST_HELD_NAMES_H_
#define QUORVINE_HOST_HELD_NAMES_H_

#include <optional>
#include <string>
#include <string_view>

namespace quorvine::host {

// A name resolved, and whether it stood (under that host path) when it was
// looked up.
struct ResolvedName {
  std::string path;
  bool exists = false;
};

class HeldNames {
 public:
  // Where the resolution looks in a held directory: whether `component` is
  // there as written, else its first case-insensitive match in byte order
  // (as written when there is none). `directory` is the path resolve_path
  // builds before a component ("" the current directory, else ending in
  // '/'); nullopt when the view does not hold that directory.
  struct Match {
    std::string name;
    bool exists = false;
  };
  virtual std::optional<Match> match(std::string_view directory, std::string_view component) = 0;
  // A directory prefix as written that resolved to `resolved` (both as
  // `match` takes them), remembered when `resolved` is held.
  virtual void remember_directory(std::string_view written, std::string_view resolved) = 0;
  // What `written` resolves to, if remembered or held itself.
  virtual std::optional<std::string> known_directory(std::string_view written) const = 0;

 protected:
  ~HeldNames() = default;
};

}  // namespace quorvine::host

#endif  // QUORVINE_HOST_HELD_NAMES_H_
