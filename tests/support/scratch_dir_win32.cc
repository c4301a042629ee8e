// Windows twin of scratch_dir.cc. Processes cannot be forked here, so the
// child runners throw: the tests that need them are left out of the Windows
// build (cmake/windows-tests.cmake).
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "support/scratch_dir.h"

namespace fs = std::filesystem;

namespace quorvine::test {
namespace {

[[noreturn]] void fail(const std::string& what, std::error_code ec = {}) {
  throw std::runtime_error(what + (ec ? ": " + ec.message() : std::string()));
}

fs::path from_utf8(std::string_view utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string to_utf8(const fs::path& path) {
  std::u8string s = path.generic_u8string();
  return std::string(s.begin(), s.end());
}

[[noreturn]] void needs_posix(const char* what) {
  throw std::logic_error(std::string(what) + " needs POSIX");
}

}  // namespace

std::string temp_base() {
  std::error_code ec;
  fs::path base = fs::temp_directory_path(ec);
  if (ec) fail("temp_directory_path", ec);
  std::string out = to_utf8(base);
  while (out.size() > 3 && out.back() == '/') out.pop_back();
  return out;
}

ScratchDir::ScratchDir() {
  std::error_code ec;
  fs::path base = from_utf8(temp_base());
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Short: the screen tests expect a scratch path to fit on a row beside
    // its label, as one under /tmp does.
    fs::path dir = base / ("qv" + std::to_string(::GetCurrentProcessId() % 100000) + "-" +
                           std::to_string(counter++));
    if (fs::create_directory(dir, ec)) {
      path_ = to_utf8(dir);
      return;
    }
  }
  fail("create_directory under " + to_utf8(base), ec);
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // Read-only files would stop the removal; take the attribute away first.
  for (auto it = fs::recursive_directory_iterator(from_utf8(path_), ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    ::SetFileAttributesW(it->path().c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  fs::remove_all(from_utf8(path_), ec);
}

std::string ScratchDir::path_of(std::string_view relative) const {
  return path_ + "/" + std::string(relative);
}

std::string ScratchDir::native_path_of(std::string_view relative) const {
  std::string path = path_of(relative);
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

void ScratchDir::write(std::string_view relative, std::string_view bytes) const {
  fs::path path = from_utf8(path_of(relative));
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (ec) fail("create_directories " + to_utf8(path.parent_path()), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) fail("write " + to_utf8(path));
}

std::optional<std::string> ScratchDir::read(std::string_view relative) const {
  fs::path path = from_utf8(path_of(relative));
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return out;
}

bool ScratchDir::exists(std::string_view relative) const {
  std::error_code ec;
  return fs::exists(fs::symlink_status(from_utf8(path_of(relative)), ec));
}

std::vector<std::string> ScratchDir::names(std::string_view relative) const {
  fs::path dir = from_utf8(relative.empty() ? path_ : path_of(relative));
  std::error_code ec;
  std::vector<std::string> out;
  for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    out.push_back(to_utf8(it->path().filename()));
  }
  if (ec) fail("list " + to_utf8(dir), ec);
  std::sort(out.begin(), out.end());
  return out;
}

void ScratchDir::make_dir(std::string_view relative) const {
  fs::path path = from_utf8(path_of(relative));
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (!fs::create_directory(path, ec)) fail("create_directory " + to_utf8(path), ec);
}

void ScratchDir::make_symlink(std::string_view, std::string_view) const {
  needs_posix("make_symlink");
}

void ScratchDir::make_fifo(std::string_view) const { needs_posix("make_fifo"); }

CwdGuard::CwdGuard(const std::string& dir) {
  std::error_code ec;
  previous_ = to_utf8(fs::current_path(ec));
  if (ec) fail("current_path", ec);
  fs::current_path(from_utf8(dir), ec);
  if (ec) fail("current_path " + dir, ec);
}

CwdGuard::~CwdGuard() {
  std::error_code ec;
  fs::current_path(from_utf8(previous_), ec);
}

int run_in_child(const std::function<int()>&) { needs_posix("run_in_child"); }

int run_with_file_size_limit(std::uint64_t, const std::function<int()>&) {
  needs_posix("run_with_file_size_limit");
}

bool running_as_root() { return false; }

int run_unprivileged(const std::function<int()>&) { needs_posix("run_unprivileged"); }

bool become_unprivileged() { return false; }

bool become_user(unsigned, const std::vector<unsigned>&) { return false; }

}  // namespace quorvine::test
