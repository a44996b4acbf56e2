// Writing without following symbolic links. Every writer opens its file
// through OpenForWriting, so a link in the file's own place is never written
// through. Extraction goes further (CreateFileBeneath, ForceDirectoriesBeneath):
// below the destination it walks directory by directory from open descriptors
// and refuses any link, so that nothing planted in the destination can send a
// write elsewhere.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/CodePages.h"
#include "platform/Files.h"
#include "platform/Handles.h"
#include "platform/Host.h"
#include "platform/Paths.h"

namespace win {

namespace host {

int OpenForWriting(const std::string& hostPath, int flags, unsigned mode) {
  flags |= O_NOFOLLOW;
  const bool replaces = (flags & O_CREAT) && (flags & O_TRUNC);
  struct stat st;
  if (replaces && lstat(hostPath.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    // The link goes, a new file takes its place; its target is not touched.
    if (unlink(hostPath.c_str()) != 0) return -1;
    flags |= O_EXCL;
  }
  return open(hostPath.c_str(), flags, mode);
}

}  // namespace host

namespace {

// The open directories from the base down to the current one; each is closed
// when the walk ends.
class TDirectoryWalk {
 public:
  ~TDirectoryWalk() {
    for (int fd : FDescriptors) close(fd);
  }
  TDirectoryWalk() = default;
  TDirectoryWalk(const TDirectoryWalk&) = delete;
  TDirectoryWalk& operator=(const TDirectoryWalk&) = delete;

  // The base may itself be reached through links: it is the caller's choice.
  bool OpenBase(const std::string& hostBase) {
    int fd = open(hostBase.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return host::FailErrno(errno, hostBase);
    Push(fd, hostBase == "/" ? std::string() : hostBase);
    return true;
  }
  int Current() const { return FDescriptors.back(); }
  const std::string& CurrentPath() const { return FPaths.back(); }
  std::string HostPathOf(const std::string& name) const { return CurrentPath() + "/" + name; }

  // Name as it stands in the current directory: the exact name when present,
  // else its case-blind match, else Name itself (a new entry keeps its case).
  std::string Existing(const std::string& name, struct stat& st, bool& exists) const {
    exists = fstatat(Current(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists) return name;
    std::string match = host::FindCaseVariant(CurrentPath().empty() ? "/" : CurrentPath(), name);
    if (!match.empty() && fstatat(Current(), match.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      exists = true;
      return match;
    }
    return name;
  }

  // Steps into directory Name, creating it when Create is set and it is
  // missing. A link in its place is refused with ERROR_CANT_RESOLVE_FILENAME.
  bool Enter(const std::string& part, bool create) {
    if (part == ".") return true;
    if (part == "..") {
      // Climbing above the base is not "beneath".
      if (FDescriptors.size() <= 1) return host::Fail(ERROR_ACCESS_DENIED);
      close(FDescriptors.back());
      FDescriptors.pop_back();
      FPaths.pop_back();
      return true;
    }
    struct stat st;
    bool exists = false;
    std::string name = Existing(part, st, exists);
    if (!exists && create) {
      if (mkdirat(Current(), name.c_str(), 0777) == 0) host::NoteCreated(HostPathOf(name));
      else if (errno != EEXIST) return host::FailErrno(errno, HostPathOf(name));
    }
    int fd = openat(Current(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      const int err = errno;
      if (fstatat(Current(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
        return host::Fail(ERROR_CANT_RESOLVE_FILENAME);
      if (err == ENOTDIR) return host::Fail(ERROR_DIRECTORY);
      if (err == ENOENT) return host::Fail(ERROR_PATH_NOT_FOUND);  // a directory of the path is missing
      return host::FailErrno(err, HostPathOf(name));
    }
    Push(fd, HostPathOf(name));
    return true;
  }

 private:
  void Push(int fd, std::string path) {
    FDescriptors.push_back(fd);
    FPaths.push_back(std::move(path));
  }
  std::vector<int> FDescriptors;
  std::vector<std::string> FPaths;  // host path of each ("" for the root)
};

// The components of Path below Base (Windows paths, compared without regard
// to case), converted for the host; false when Path does not start with Base.
bool PartsBelow(std::string_view base, std::string_view path, std::vector<std::string>& parts) {
  if (path.size() < base.size() || !AnsiSameText(path.substr(0, base.size()), base)) return false;
  std::string_view rest = path.substr(base.size());
  if (!base.empty() && base.back() != '\\' && base.back() != ':') {
    if (!rest.empty() && rest[0] != '\\') return false;
  }
  size_t at = 0;
  while (at < rest.size()) {
    size_t end = rest.find('\\', at);
    if (end == std::string_view::npos) end = rest.size();
    if (end > at) parts.push_back(AnsiToUtf8(rest.substr(at, end - at)));
    at = end + 1;
  }
  return true;
}

// The base an empty one stands for: the root of Path's drive.
std::string BaseFor(std::string_view base, std::string_view path) {
  if (!base.empty()) return std::string(base);
  if (path.size() >= 2 && path[1] == ':') return std::string(path.substr(0, 2)) + "\\";
  return "\\";
}

}  // namespace

bool ForceDirectoriesBeneath(std::string_view base, std::string_view path) {
  const std::string b = BaseFor(base, path);
  std::vector<std::string> parts;
  if (!PartsBelow(b, path, parts)) return host::Fail(ERROR_ACCESS_DENIED);
  TDirectoryWalk walk;
  if (!walk.OpenBase(ToHostPath(b))) return false;
  for (const std::string& part : parts)
    if (!walk.Enter(part, true)) return false;
  return true;
}

HANDLE CreateFileBeneath(std::string_view base, std::string_view path) {
  const std::string b = BaseFor(base, path);
  std::vector<std::string> parts;
  if (!PartsBelow(b, path, parts) || parts.empty() || parts.back() == "." || parts.back() == "..") {
    host::Fail(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  TDirectoryWalk walk;
  if (!walk.OpenBase(ToHostPath(b))) return INVALID_HANDLE_VALUE;
  for (size_t i = 0; i + 1 < parts.size(); ++i)
    if (!walk.Enter(parts[i], false)) return INVALID_HANDLE_VALUE;

  struct stat st;
  bool exists = false;
  const std::string name = walk.Existing(parts.back(), st, exists);
  int flags = O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC;
  if (exists) {
    // A directory is no file, and read-only is refused as for any writer.
    if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && host::IsReadOnlyMode(st.st_mode))) {
      host::Fail(ERROR_ACCESS_DENIED);
      return INVALID_HANDLE_VALUE;
    }
    // Anything but a plain file of its own is replaced, not written through:
    // a link, a second name of a file elsewhere, a pipe or a device.
    if (!S_ISREG(st.st_mode) || st.st_nlink > 1) {
      if (unlinkat(walk.Current(), name.c_str(), 0) != 0 && errno != ENOENT) {
        host::FailErrno(errno, walk.HostPathOf(name));
        return INVALID_HANDLE_VALUE;
      }
      flags |= O_EXCL;
      exists = false;
    }
  }
  const int fd = openat(walk.Current(), name.c_str(), flags, 0666);
  if (fd < 0) {
    // A link put there since we looked, or a file that appeared.
    host::FailErrno(errno, walk.HostPathOf(name));
    return INVALID_HANDLE_VALUE;
  }
  if (!exists) host::NoteCreated(walk.HostPathOf(name));
  SetLastError(ERROR_SUCCESS);
  return fd;
}

}  // namespace win
