// Preloaded into tarnward-cli to make it meet a file system that refuses rename flags and
// O_TMPFILE, as ntfs-3g and some network file systems do; with TARNWARD_SHIM_NO_LINKS set
// it refuses hard links too, as FAT does. With TARNWARD_SHIM_SLOW_COMMIT set, every rename
// and link waits that many milliseconds first, so that another process can act between a
// write and its commit.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

template <class F>
F next(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

bool noLinks() { return std::getenv("TARNWARD_SHIM_NO_LINKS") != nullptr; }

void slowCommit() {
  if (const char* ms = std::getenv("TARNWARD_SHIM_SLOW_COMMIT")) ::usleep(std::atoi(ms) * 1000);
}

}  // namespace

extern "C" {

int renameat2(int olddirfd, const char* oldpath, int newdirfd, const char* newpath,
              unsigned int flags) {
  if (flags != 0) {
    errno = EINVAL;
    return -1;
  }
  slowCommit();
  return ::renameat(olddirfd, oldpath, newdirfd, newpath);
}

int rename(const char* from, const char* to) {
  slowCommit();
  return next<int (*)(const char*, const char*)>("rename")(from, to);
}

int link(const char* from, const char* to) {
  if (noLinks()) {
    errno = EPERM;
    return -1;
  }
  slowCommit();
  return next<int (*)(const char*, const char*)>("link")(from, to);
}

int linkat(int olddirfd, const char* from, int newdirfd, const char* to, int flags) {
  if (noLinks()) {
    errno = EPERM;
    return -1;
  }
  return next<int (*)(int, const char*, int, const char*, int)>("linkat")(olddirfd, from, newdirfd,
                                                                          to, flags);
}

#define TARNWARD_SHIM_OPEN(name)                                           \
  int name(const char* path, int flags, ...) {                             \
    mode_t mode = 0;                                                       \
    if (flags & (O_CREAT | __O_TMPFILE)) {                                 \
      va_list args;                                                        \
      va_start(args, flags);                                               \
      mode = va_arg(args, mode_t);                                         \
      va_end(args);                                                        \
    }                                                                      \
    if ((flags & O_TMPFILE) == O_TMPFILE) {                                \
      errno = EOPNOTSUPP;                                                  \
      return -1;                                                           \
    }                                                                      \
    return next<int (*)(const char*, int, ...)>(#name)(path, flags, mode); \
  }
TARNWARD_SHIM_OPEN(open)
TARNWARD_SHIM_OPEN(open64)
}
