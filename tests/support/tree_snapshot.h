// A picture of a directory tree for tests that must leave it as it was:
// every name below the root with its kind, mode, size, modification time and
// bytes (a symlink's target, not followed). Two snapshots are equal only when
// nothing was created, changed or deleted in between, also not a file made
// and removed again (its directory's time moves).
#ifndef QUORVINE_TESTS_SUPPORT_TREE_SNAPSHOT_H_
#define QUORVINE_TESTS_SUPPORT_TREE_SNAPSHOT_H_

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace quorvine::test {

inline std::map<std::string, std::string> tree_snapshot(const std::string& root) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> out;
  auto describe = [&](const fs::path& path) {
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(path, ec);
    if (ec || !fs::exists(st)) return std::string("gone");
    std::ostringstream text;
    text << static_cast<int>(st.type()) << ' ' << std::oct
         << static_cast<unsigned>(st.permissions()) << std::dec << ' ';
    if (!fs::is_symlink(st)) {
      text << fs::last_write_time(path, ec).time_since_epoch().count() << ' ';
    }
    if (fs::is_symlink(st)) {
      text << fs::read_symlink(path, ec).string();
    } else if (fs::is_regular_file(st)) {
      text << fs::file_size(path, ec) << ' ';
      std::ifstream in(path, std::ios::binary);
      text << in.rdbuf();
    }
    return text.str();
  };
  out["."] = describe(root);
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(
           root, fs::directory_options::skip_permission_denied, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    out[fs::relative(it->path(), root).string()] = describe(it->path());
  }
  return out;
}

}  // namespace quorvine::test

#endif  // QUORVINE_TESTS_SUPPORT_TREE_SNAPSHOT_H_
