// A preload shim for tests, loaded with LD_PRELOAD into the program under
// test, so branches that handle the host's rare refusals can be seen to run:
// fsync of the directory named by QUORVINE_TEST_FAIL_DIR_SYNC fails with EIO,
// and fsetxattr of the attribute named by QUORVINE_TEST_FAIL_XATTR with
// ENOTSUP; every other call is the system's.
#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

bool is_failing_directory(int fd) {
  const char* failing = getenv("QUORVINE_TEST_FAIL_DIR_SYNC");
  struct stat st;
  if (failing == nullptr || fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  char link[64];
  char path[PATH_MAX];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t length = readlink(link, path, sizeof path - 1);
  if (length < 0) return false;
  path[length] = '\0';
  return strcmp(path, failing) == 0;
}

}  // namespace

extern "C" int fsync(int fd) {
  if (is_failing_directory(fd)) {
    errno = EIO;
    return -1;
  }
  using Fsync = int (*)(int);
  static const Fsync real = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
  return real(fd);
}

extern "C" int fsetxattr(int fd, const char* name, const void* value, size_t size, int flags) {
  const char* failing = getenv("QUORVINE_TEST_FAIL_XATTR");
  if (failing != nullptr && strcmp(name, failing) == 0) {
    errno = ENOTSUP;
    return -1;
  }
  using Fsetxattr = int (*)(int, const char*, const void*, size_t, int);
  static const Fsetxattr real = reinterpret_cast<Fsetxattr>(dlsym(RTLD_NEXT, "fsetxattr"));
  return real(fd, name, value, size, flags);
}
