/*
 * Puts wrappers for openat, write, fsync and other file calls under the C library's own names, so
 * the program's calls arrive here first. Each wrapper passes through Changing, which counts down
 * one shared atomic counter, then forwards its arguments to the real function, looked up on first
 * use and kept in a static.
 */
#include "platform/testing/FileChangeKill.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace platform::test {

namespace {

std::atomic<int> g_changesLeft{0};  // 0: not armed

// Counts one change; the armed one is not made.
void Changing() {
  // fetch_sub returns the old value: armed with 3, the third change sees 1 and dies. Threads
  // racing past the load may push the count below 0, which still reads as disarmed.
  if (g_changesLeft.load() > 0 && g_changesLeft.fetch_sub(1) == 1) ::raise(SIGKILL);
}

// The C library's own function of that name.
template <class Function>
Function* Real(const char* name) {
  // RTLD_NEXT searches after this object; a default lookup could find the wrapper itself and
  // recurse.
  return reinterpret_cast<Function*>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

void KillAtFileChange(int n) { g_changesLeft.store(n); }

}  // namespace platform::test

using platform::test::Changing;
using platform::test::Real;

extern "C" {

int openat(int folder, const char* path, int flags, ...) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list args;
    va_start(args, flags);
    mode = va_arg(args, mode_t);
    va_end(args);
  }
  // O_RDONLY is 0 and matches no bit here, so plain reading opens are not counted.
  if (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) Changing();
  static auto* real = Real<int(int, const char*, int, ...)>("openat");
  return real(folder, path, flags, mode);
}

ssize_t write(int fd, const void* data, size_t size) {
  // Counts for any descriptor, pipes and standard streams included.
  Changing();
  static auto* real = Real<ssize_t(int, const void*, size_t)>("write");
  return real(fd, data, size);
}

int fsync(int fd) {
  Changing();
  static auto* real = Real<int(int)>("fsync");
  return real(fd);
}

int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) noexcept {
  Changing();
  static auto* real = Real<int(int, const char*, int, const char*, unsigned)>("renameat2");
  return real(fromFolder, from, toFolder, to, flags);
}

int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) noexcept {
  Changing();
  static auto* real = Real<int(int, const char*, int, const char*, int)>("linkat");
  return real(fromFolder, from, toFolder, to, flags);
}

int unlinkat(int folder, const char* path, int flags) noexcept {
  Changing();
  static auto* real = Real<int(int, const char*, int)>("unlinkat");
  return real(folder, path, flags);
}

int mkdirat(int folder, const char* path, mode_t mode) noexcept {
  Changing();
  static auto* real = Real<int(int, const char*, mode_t)>("mkdirat");
  return real(folder, path, mode);
}

int fchmod(int fd, mode_t mode) noexcept {
  // Armed with 2, a write followed by this call leaves the data written and the mode unchanged.
  Changing();
  static auto* real = Real<int(int, mode_t)>("fchmod");
  return real(fd, mode);
}

}  // extern "C"
