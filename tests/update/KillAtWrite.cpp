// Preloaded into a program under test: counts the calls that change what is
// on disk (creating, writing, renaming, removing, changing attributes) and
// ends the process with SIGKILL just before call number STATION_KILL_AT_WRITE
// is carried out, as a crash or a power cut would. STATION_WRITE_COUNT_FILE,
// when set, receives the number of such calls made so far after each one, so
// that a run without a kill tells how many there are.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

long gCalls = 0;
bool gCounting = false;  // our own record of the count is not counted

template <typename F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

void Note() {
  if (gCounting) return;
  ++gCalls;
  const char* at = std::getenv("STATION_KILL_AT_WRITE");
  if (at && std::atol(at) == gCalls) raise(SIGKILL);
  if (const char* file = std::getenv("STATION_WRITE_COUNT_FILE")) {
    gCounting = true;
    static auto realOpen = Next<int (*)(const char*, int, ...)>("open");
    static auto realWrite = Next<ssize_t (*)(int, const void*, size_t)>("write");
    int fd = realOpen(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
      char text[32];
      int n = std::snprintf(text, sizeof text, "%ld\n", gCalls);
      if (realWrite(fd, text, static_cast<size_t>(n)) < 0) {
        // Only a hint for the test; nothing to do.
      }
      close(fd);
    }
    gCounting = false;
  }
}

bool Changes(int flags) {
  return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0;
}

bool IsRegular(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list ap;
    va_start(ap, flags);
    mode = va_arg(ap, mode_t);
    va_end(ap);
  }
  if (Changes(flags)) Note();
  static auto real = Next<int (*)(const char*, int, ...)>("open");
  return real(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list ap;
    va_start(ap, flags);
    mode = va_arg(ap, mode_t);
    va_end(ap);
  }
  if (Changes(flags)) Note();
  static auto real = Next<int (*)(const char*, int, ...)>("open64");
  return real(path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list ap;
    va_start(ap, flags);
    mode = va_arg(ap, mode_t);
    va_end(ap);
  }
  if (Changes(flags)) Note();
  static auto real = Next<int (*)(int, const char*, int, ...)>("openat");
  return real(dir, path, flags, mode);
}

ssize_t write(int fd, const void* buf, size_t count) {
  if (IsRegular(fd)) Note();
  static auto real = Next<ssize_t (*)(int, const void*, size_t)>("write");
  return real(fd, buf, count);
}

ssize_t pwrite(int fd, const void* buf, size_t count, off_t offset) {
  if (IsRegular(fd)) Note();
  static auto real = Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  return real(fd, buf, count, offset);
}

#define STATION_COUNTED(ret, name, params, args)   \
  ret name params {                                \
    Note();                                        \
    static auto real = Next<ret(*) params>(#name); \
    return real args;                              \
  }

STATION_COUNTED(int, rename, (const char* a, const char* b), (a, b))
STATION_COUNTED(int, renameat, (int da, const char* a, int db, const char* b), (da, a, db, b))
STATION_COUNTED(int, unlink, (const char* p), (p))
STATION_COUNTED(int, unlinkat, (int d, const char* p, int f), (d, p, f))
STATION_COUNTED(int, mkdir, (const char* p, mode_t m), (p, m))
STATION_COUNTED(int, mkdirat, (int d, const char* p, mode_t m), (d, p, m))
STATION_COUNTED(int, rmdir, (const char* p), (p))
STATION_COUNTED(int, chmod, (const char* p, mode_t m), (p, m))
STATION_COUNTED(int, fchmod, (int fd, mode_t m), (fd, m))
STATION_COUNTED(int, fchmodat, (int d, const char* p, mode_t m, int f), (d, p, m, f))
STATION_COUNTED(int, ftruncate, (int fd, off_t n), (fd, n))
STATION_COUNTED(int, utimensat, (int d, const char* p, const struct timespec t[2], int f),
                (d, p, t, f))
STATION_COUNTED(int, futimens, (int fd, const struct timespec t[2]), (fd, t))
STATION_COUNTED(int, fsync, (int fd), (fd))

}  // extern "C"
