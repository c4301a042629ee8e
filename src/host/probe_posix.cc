#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "host/directory.h"
#include "host/file_system.h"
#include "host/probe.h"

namespace quorvine::host {
namespace {

std::string real_path(const std::string& path) {
  char* resolved = ::realpath(path.empty() ? "." : path.c_str(), nullptr);
  if (resolved == nullptr) return {};
  std::string out(resolved);
  ::free(resolved);
  return out;
}

bool is_null_device(const struct stat& st) {
  struct stat null_st {};
  return S_ISCHR(st.st_mode) && ::stat("/dev/null", &null_st) == 0 && st.st_rdev == null_st.st_rdev;
}

bool process_has_group(gid_t group) {
  if (::getegid() == group) return true;
  const int count = ::getgroups(0, nullptr);
  std::vector<gid_t> groups(count > 0 ? static_cast<std::size_t>(count) : 0);
  const int got = ::getgroups(count, groups.data());
  return got > 0 && std::find(groups.begin(), groups.begin() + got, group) != groups.begin() + got;
}

// True when the group database lists the process's user in `group`.
bool user_listed_in(gid_t group) {
  const struct passwd* user = ::getpwuid(::geteuid());
  if (user == nullptr) return false;
  int count = 64;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  if (::getgrouplist(user->pw_name, user->pw_gid, groups.data(), &count) < 0) {
    groups.resize(static_cast<std::size_t>(count));
    if (::getgrouplist(user->pw_name, user->pw_gid, groups.data(), &count) < 0) return false;
  }
  groups.resize(static_cast<std::size_t>(count));
  return std::find(groups.begin(), groups.end(), group) != groups.end();
}

}  // namespace

PathFacts probe_path(const std::string& path) {
  PathFacts facts;
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) {
    PathParts parts = split_path(path);
    std::string directory = real_path(parts.directory);
    facts.absolute = directory.empty()  ? path
                     : directory == "/" ? "/" + parts.name
                                        : directory + "/" + parts.name;
    return facts;
  }
  if (S_ISREG(st.st_mode)) {
    facts.kind = Kind::kRegular;
  } else if (S_ISDIR(st.st_mode)) {
    facts.kind = Kind::kDirectory;
  } else if (is_null_device(st)) {
    facts.kind = Kind::kNullDevice;
  } else {
    facts.kind = Kind::kOther;
  }
  facts.identity =
      FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  int search = facts.kind == Kind::kDirectory ? X_OK : 0;
  facts.readable = ::faccessat(AT_FDCWD, path.c_str(), R_OK | search, AT_EACCESS) == 0;
  facts.writable = ::faccessat(AT_FDCWD, path.c_str(), W_OK | search, AT_EACCESS) == 0;
  if (!facts.writable && (st.st_mode & S_IWGRP) != 0 && !process_has_group(st.st_gid)) {
    if (const struct group* group = ::getgrgid(st.st_gid)) {
      facts.writing_group = group->gr_name;
      facts.joined_later = user_listed_in(st.st_gid);
    }
  }
  facts.absolute = real_path(path);
  return facts;
}

}  // namespace quorvine::host
