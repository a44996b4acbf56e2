#include "platform/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/CodePages.h"
#include "platform/Host.h"
#include "platform/Paths.h"
#include "platform/Times.h"

namespace win {

namespace host {

TKernelCopy KernelCopy = [](int inFd, off_t* inOffset, int outFd, off_t* outOffset,
                            size_t length, unsigned flags) {
  return copy_file_range(inFd, inOffset, outFd, outOffset, length, flags);
};

bool Fail(DWORD code) {
  SetLastError(code);
  return false;
}

DWORD ErrorFor(int err, const std::string& hostPath) {
  if (err == ENOENT) {
    struct stat st;
    std::string parent = ParentOf(hostPath);
    if (stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ERROR_PATH_NOT_FOUND;
    return ERROR_FILE_NOT_FOUND;
  }
  return ErrorFromErrno(err);
}

bool FailErrno(int err, const std::string& hostPath) { return Fail(ErrorFor(err, hostPath)); }

bool IsReadOnlyMode(unsigned mode) { return (mode & S_IWUSR) == 0; }

DWORD AttributesFor(unsigned mode, std::string_view name) {
  DWORD attr = S_ISDIR(mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
  if (IsReadOnlyMode(mode)) attr |= FILE_ATTRIBUTE_READONLY;
  if (!name.empty() && name[0] == '.' && name != "." && name != "..") attr |= FILE_ATTRIBUTE_HIDDEN;
  return attr;
}

namespace {

struct Fd {
  int fd;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

bool WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// The kernel turns down an in-place copy it cannot do here (another file
// system, an old kernel, a file system or file kind without it, a filter that
// forbids the call); reading and writing then does the copy, and meets any
// real fault itself.
bool KernelRefused(int err) {
  return err == EXDEV || err == ENOSYS || err == EOPNOTSUPP || err == EINVAL || err == EPERM ||
         err == EBADF;
}

// Copies from both files' positions to the end of in: by the kernel in place
// (which also clones where the file system shares blocks), else by reading and
// writing. 0, or the errno of the failure.
int CopyData(int in, int out) {
  bool copied = false;
  for (;;) {
    const ssize_t n = KernelCopy(in, nullptr, out, nullptr, size_t{1} << 30, 0);
    if (n > 0) {
      copied = true;
      continue;
    }
    // Nothing at all from the kernel may also mean a pseudo file it cannot
    // copy (its size says nothing); reading tells.
    if (n == 0) {
      if (copied) return 0;
      break;
    }
    if (errno == EINTR) continue;
    if (!KernelRefused(errno)) return errno;
    break;
  }
  std::vector<char> buf(1 << 20);
  for (;;) {
    ssize_t n = read(in, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || (n > 0 && !WriteAll(out, buf.data(), static_cast<size_t>(n)))) return errno;
    if (n == 0) return 0;
  }
}

}  // namespace

bool CopyHostFile(const std::string& hostFrom, const std::string& hostTo, bool failIfExists) {
  // Only a regular file is copied. A pipe would block the open (and then the
  // reads) for good and a device may never end, so the open must not wait
  // and the kind is judged on what was opened, not on a name that may be
  // swapped meanwhile; a link in the last place is not followed.
  Fd in(open(hostFrom.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  if (in.fd < 0) return FailErrno(errno, hostFrom);
  struct stat src;
  if (fstat(in.fd, &src) != 0) return FailErrno(errno, hostFrom);
  if (!S_ISREG(src.st_mode)) return Fail(ERROR_ACCESS_DENIED);
  struct stat dst;
  if (stat(hostTo.c_str(), &dst) == 0) {
    if (failIfExists) return Fail(ERROR_FILE_EXISTS);
    if (S_ISDIR(dst.st_mode) || IsReadOnlyMode(dst.st_mode)) return Fail(ERROR_ACCESS_DENIED);
    // Truncating the target would destroy the source.
    if (dst.st_dev == src.st_dev && dst.st_ino == src.st_ino) return Fail(ERROR_SHARING_VIOLATION);
  }
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (failIfExists ? O_EXCL : O_TRUNC);
  const struct stat before = BeforeCreate(hostTo);
  Fd out(OpenForWriting(hostTo, flags, 0600));
  if (out.fd < 0) return FailErrno(errno, hostTo);
  NoteCreated(hostTo, before);
  int err = CopyData(in.fd, out.fd);
  // Like Windows: the copy keeps the source's last-write time and its
  // permission bits (an executable stays executable, read-only stays so).
  if (!err) {
    struct timespec times[2] = {src.st_atim, src.st_mtim};
    futimens(out.fd, times);
    if (fchmod(out.fd, src.st_mode & 0777) != 0) err = errno;
  }
  int fd = out.fd;
  out.fd = -1;
  if (close(fd) != 0 && !err) err = errno;
  if (err) {
    unlink(hostTo.c_str());  // no half-written copy stays behind
    return Fail(ErrorFromErrno(err));
  }
  return true;
}

}  // namespace host

using host::Fail;
using host::FailErrno;
using host::IsReadOnlyMode;

bool FileExists(std::string_view path) {
  struct stat st;
  return stat(ToHostPath(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool FileOrLinkExists(std::string_view path) {
  struct stat st;
  return lstat(ToHostPath(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirExists(std::string_view path) {
  struct stat st;
  return stat(ToHostPath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PathIsWithin(std::string_view path, std::string_view dir) {
  struct stat d;
  if (stat(ToHostPath(dir).c_str(), &d) != 0 || !S_ISDIR(d.st_mode)) return false;
  // The directory a file of this path would be written into: the deepest one
  // on the way that exists, as the system resolves it.
  std::string way = host::ParentOf(ToHostPath(path));
  host::Fd at(open(way.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  while (at.fd < 0) {
    const int err = errno;
    const std::string up = host::ParentOf(way);
    if (err != ENOENT || up == way) return false;
    way = up;
    at.fd = open(way.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  // Up from there by "..", holding each directory against Dir by identity.
  struct stat st;
  if (fstat(at.fd, &st) != 0) return false;
  for (;;) {
    if (st.st_dev == d.st_dev && st.st_ino == d.st_ino) return true;
    host::Fd parent(openat(at.fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat up;
    if (parent.fd < 0 || fstat(parent.fd, &up) != 0) return false;
    if (up.st_dev == st.st_dev && up.st_ino == st.st_ino) return false;  // the root: its ".." is itself
    std::swap(at.fd, parent.fd);
    st = up;
  }
}

bool IsReadOnly(std::string_view path) {
  struct stat st;
  return stat(ToHostPath(path).c_str(), &st) == 0 && IsReadOnlyMode(st.st_mode);
}

bool CopyFileA(std::string_view from, std::string_view to, bool failIfExists) {
  return host::CopyHostFile(ToHostPath(from), ToHostPath(to), failIfExists);
}

bool CopyFileW(std::wstring_view from, std::wstring_view to, bool failIfExists) {
  return host::CopyHostFile(ToHostPath(from), ToHostPath(to), failIfExists);
}

bool MoveFileExA(std::string_view from, std::string_view to, DWORD flags) {
  std::string f = ToHostPath(from), t = ToHostPath(to);
  struct stat fs, ts;
  if (lstat(f.c_str(), &fs) != 0) return FailErrno(errno, f);
  if (lstat(t.c_str(), &ts) == 0) {
    if (fs.st_dev == ts.st_dev && fs.st_ino == ts.st_ino) {
      if (f == t) return true;  // the same entry, written in another case
    } else {
      if (!(flags & MOVEFILE_REPLACE_EXISTING)) return Fail(ERROR_ALREADY_EXISTS);
      if (S_ISDIR(ts.st_mode) || S_ISDIR(fs.st_mode) || (S_ISREG(ts.st_mode) && IsReadOnlyMode(ts.st_mode)))
        return Fail(ERROR_ACCESS_DENIED);
    }
  }
  const struct stat before = host::BeforeCreate(t);
  if (rename(f.c_str(), t.c_str()) == 0) {
    host::NoteCreated(t, before);
    return true;
  }
  if (errno != EXDEV) return FailErrno(errno, t);
  if (!(flags & MOVEFILE_COPY_ALLOWED) || S_ISDIR(fs.st_mode)) return Fail(ERROR_NOT_SAME_DEVICE);
  if (!host::CopyHostFile(f, t, false)) return false;
  if (unlink(f.c_str()) != 0) {
    int err = errno;
    unlink(t.c_str());  // a move either happens or leaves the source alone
    return Fail(ErrorFromErrno(err));
  }
  return true;
}

bool DeleteFileA(std::string_view path) {
  std::string h = ToHostPath(path);
  struct stat st;
  if (lstat(h.c_str(), &st) != 0) return FailErrno(errno, h);
  if (S_ISDIR(st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
  if (S_ISREG(st.st_mode) && IsReadOnlyMode(st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
  if (unlink(h.c_str()) != 0) return FailErrno(errno, h);
  return true;
}

bool CreateDirectoryA(std::string_view path) {
  std::string h = ToHostPath(path);
  const struct stat before = host::BeforeCreate(h);
  if (mkdir(h.c_str(), 0777) == 0) {
    host::NoteCreated(h, before);
    host::NoteMade(h);
    return true;
  }
  return Fail(errno == EEXIST ? ERROR_ALREADY_EXISTS : host::ErrorFor(errno, h));
}

bool RemoveDirectoryA(std::string_view path) {
  std::string h = ToHostPath(path);
  struct stat st;
  if (lstat(h.c_str(), &st) != 0) return FailErrno(errno, h);
  if (!S_ISDIR(st.st_mode)) return Fail(ERROR_DIRECTORY);
  if (rmdir(h.c_str()) == 0) return true;
  return Fail(errno == EEXIST ? ERROR_DIR_NOT_EMPTY : ErrorFromErrno(errno));
}

bool ForceDirectories(std::string_view path) {
  if (path.empty()) return Fail(ERROR_INVALID_NAME);
  std::string h = ToHostPath(path);
  int err = 0;
  for (size_t slash = h.find('/', 1);; slash = h.find('/', slash + 1)) {
    std::string prefix = h.substr(0, slash);
    const struct stat before = host::BeforeCreate(prefix);
    if (mkdir(prefix.c_str(), 0777) == 0) {
      host::NoteCreated(prefix, before);
      host::NoteMade(prefix);
    } else if (errno != EEXIST) {
      err = errno;
    }
    if (slash == std::string::npos) break;
  }
  struct stat st;
  if (stat(h.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
  return Fail(err ? ErrorFromErrno(err) : ERROR_ACCESS_DENIED);
}

namespace {

// Removes name (under dirFd) with everything below it, without following
// links; directories the owner cannot enter or change are opened up first.
bool RemoveTreeAt(int dirFd, const char* name) {
  struct stat st;
  if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (!S_ISDIR(st.st_mode)) return unlinkat(dirFd, name, 0) == 0 || errno == ENOENT;
  if ((st.st_mode & S_IRWXU) != S_IRWXU) fchmodat(dirFd, name, (st.st_mode | S_IRWXU) & 07777, 0);
  int fd = openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  std::unique_ptr<DIR, int (*)(DIR*)> d(fdopendir(fd), closedir);
  if (!d) {
    close(fd);
    return false;
  }
  std::vector<std::string> names;
  while (const dirent* e = readdir(d.get())) {
    std::string_view n = e->d_name;
    if (n != "." && n != "..") names.emplace_back(n);
  }
  bool ok = true;
  for (const std::string& n : names) ok = RemoveTreeAt(fd, n.c_str()) && ok;
  d.reset();
  return unlinkat(dirFd, name, AT_REMOVEDIR) == 0 && ok;
}

}  // namespace

bool ClearDir(std::string_view path) {
  if (path.empty()) return Fail(ERROR_INVALID_NAME);
  std::string h = ToHostPath(path);
  if (h == "/") return Fail(ERROR_ACCESS_DENIED);  // never the whole system
  struct stat st;
  if (lstat(h.c_str(), &st) != 0) return FailErrno(errno, h);
  if (!S_ISDIR(st.st_mode)) return Fail(ERROR_DIRECTORY);
  if (!RemoveTreeAt(AT_FDCWD, h.c_str())) return Fail(ErrorFromErrno(errno));
  return true;
}

namespace {

DWORD HostAttributes(const std::string& h) {
  struct stat st;
  if (stat(h.c_str(), &st) != 0) {
    host::FailErrno(errno, h);
    return INVALID_FILE_ATTRIBUTES;
  }
  size_t slash = h.rfind('/');
  return host::AttributesFor(st.st_mode, slash == std::string::npos ? h : h.substr(slash + 1));
}

bool SetMode(const std::string& h, unsigned mode) {
  if (chmod(h.c_str(), mode) != 0) return FailErrno(errno, h);
  return true;
}

}  // namespace

DWORD GetFileAttributesA(std::string_view path) { return HostAttributes(ToHostPath(path)); }
DWORD GetFileAttributesW(std::wstring_view path) { return HostAttributes(ToHostPath(path)); }

bool SetFileAttributesA(std::string_view path, DWORD attributes) {
  std::string h = ToHostPath(path);
  struct stat st;
  if (lstat(h.c_str(), &st) != 0) return FailErrno(errno, h);
  // As on Windows, a link's attributes are its own: its target is not
  // touched, and a link has no mode of its own here.
  if (S_ISLNK(st.st_mode)) return true;
  unsigned mode = st.st_mode & 07777;
  unsigned want = (attributes & FILE_ATTRIBUTE_READONLY) ? (mode & ~0222u) : (mode | S_IWUSR);
  return want == mode || SetMode(h, want);
}

bool SetFilePermissions(std::string_view path, unsigned mode) {
  const std::string h = ToHostPath(path);
  struct stat st;
  if (lstat(h.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return true;  // as SetFileAttributesA
  return SetMode(h, mode & 0777);
}

bool GetFileLastWriteTime(std::string_view path, FILETIME& lastWrite) {
  std::string h = ToHostPath(path);
  struct stat st;
  if (stat(h.c_str(), &st) != 0) return FailErrno(errno, h);
  lastWrite = UnixTimeToFileTime(st.st_mtim.tv_sec, static_cast<uint32_t>(st.st_mtim.tv_nsec));
  return true;
}

namespace {

bool SetModificationTime(const std::string& h, time_t seconds, long nanoseconds) {
  struct timespec times[2] = {{0, UTIME_OMIT}, {seconds, nanoseconds}};
  if (utimensat(AT_FDCWD, h.c_str(), times, 0) != 0) return FailErrno(errno, h);
  return true;
}

}  // namespace

bool SetFileLastWriteTime(std::string_view path, const FILETIME& lastWrite) {
  uint64_t ticks = (static_cast<uint64_t>(lastWrite.dwHighDateTime) << 32) | lastWrite.dwLowDateTime;
  long ns = static_cast<long>(ticks % 10000000u) * 100;
  return SetModificationTime(ToHostPath(path), FileTimeToUnixTime(lastWrite), ns);
}

int32_t FileAge(std::string_view path) {
  struct stat st;
  if (stat(ToHostPath(path).c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return -1;
  return UnixTimeToDosDateTime(st.st_mtime);
}

bool FileSetDate(std::string_view path, int32_t dosDateTime) {
  return SetModificationTime(ToHostPath(path), DosDateTimeToUnixTime(dosDateTime), 0);
}

bool FileSetDate(std::wstring_view path, int32_t dosDateTime) {
  return SetModificationTime(ToHostPath(path), DosDateTimeToUnixTime(dosDateTime), 0);
}

namespace {

// An open file has no path to name in an error; "handle N" stands for it.
bool FailOnHandle(int handle) { return FailErrno(errno, "handle " + std::to_string(handle)); }

bool SetModificationTime(int handle, time_t seconds, long nanoseconds) {
  struct timespec times[2] = {{0, UTIME_OMIT}, {seconds, nanoseconds}};
  return futimens(handle, times) == 0 || FailOnHandle(handle);
}

bool SetMode(int handle, unsigned mode) { return fchmod(handle, mode) == 0 || FailOnHandle(handle); }

}  // namespace

bool SetFileLastWriteTime(int handle, const FILETIME& lastWrite) {
  uint64_t ticks = (static_cast<uint64_t>(lastWrite.dwHighDateTime) << 32) | lastWrite.dwLowDateTime;
  long ns = static_cast<long>(ticks % 10000000u) * 100;
  return SetModificationTime(handle, FileTimeToUnixTime(lastWrite), ns);
}

bool FileSetDate(int handle, int32_t dosDateTime) {
  return SetModificationTime(handle, DosDateTimeToUnixTime(dosDateTime), 0);
}

bool SetFilePermissions(int handle, unsigned mode) { return SetMode(handle, mode & 0777); }

bool SetFileAttributes(int handle, DWORD attributes) {
  struct stat st;
  if (fstat(handle, &st) != 0) return FailOnHandle(handle);
  unsigned mode = st.st_mode & 07777;
  unsigned want = (attributes & FILE_ATTRIBUTE_READONLY) ? (mode & ~0222u) : (mode | S_IWUSR);
  return want == mode || SetMode(handle, want);
}

}  // namespace win
