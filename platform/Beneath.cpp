// Writing without following symbolic links. Every writer opens its file
// through OpenForWriting, so a link in the file's own place is never written
// through. Extraction goes further (TBeneathWalk; CreateFileBeneath and
// ForceDirectoriesBeneath for one path): below the destination it walks
// directory by directory from open descriptors and refuses any link, so that
// nothing planted in the destination can send a write elsewhere. A walk keeps
// its directories open for the next path and checks each again before use.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/BeneathWalk.h"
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

// linkat of an open file to Name in Dir. By the descriptor itself where the
// kernel lets a process name the files it opened (Linux 6.10 and later, or
// with CAP_DAC_READ_SEARCH); else through /proc, whose lookup costs as much
// again.
int LinkByDescriptor(int file, int dir, const std::string& name) {
  static std::atomic<bool> byProc{false};
  if (!byProc.load(std::memory_order_relaxed)) {
    if (linkat(file, "", dir, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
    if (errno != ENOENT && errno != EPERM) return -1;
    byProc.store(true, std::memory_order_relaxed);
  }
  const std::string self = "/proc/self/fd/" + std::to_string(file);
  return linkat(AT_FDCWD, self.c_str(), dir, name.c_str(), AT_SYMLINK_FOLLOW);
}

bool SameDirectory(const struct stat& a, const struct stat& b) {
  return S_ISDIR(b.st_mode) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

// The open directories from the base down: each entered from the one before
// it, kept until a path leads elsewhere or it no longer stands where it did.
struct TBeneathWalk::TState {
  struct TLevel {
    std::string Part;  // the name asked for ("" for the base)
    std::string Name;  // the name it stands under (its case may differ)
    std::string Path;  // host path ("" for the root), for messages and the name memory
    int Fd = -1;
    struct stat St {};  // as last seen
  };
  std::string Base;      // Windows form, as given
  std::string BaseUsed;  // the base the open one stands for ("" when none is open)
  std::vector<TLevel> Levels;

  ~TState() { Close(0); }

  void Close(size_t keep) {
    while (Levels.size() > keep) {
      close(Levels.back().Fd);
      Levels.pop_back();
    }
  }
  TLevel& Current() { return Levels.back(); }
  // The kept base was removed (its state as last taken): nothing is in it,
  // whatever now stands under its name.
  bool BaseRemoved() const { return Levels.size() == 1 && Levels[0].St.st_nlink == 0; }
  std::string HostPathOf(const std::string& name) { return Current().Path + "/" + name; }

  // The base may itself be reached through links: it is the caller's choice.
  bool OpenBase(const std::string& base) {
    if (!Levels.empty() && BaseUsed == base) return true;
    Close(0);
    const std::string host = ToHostPath(base);
    TLevel level;
    level.Fd = open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (level.Fd < 0) return host::FailErrno(errno, host);
    fstat(level.Fd, &level.St);
    level.Path = host == "/" ? std::string() : host;
    Levels.push_back(std::move(level));
    BaseUsed = base;
    return true;
  }

  // Keeps the open directories that lead the way along the first Count of
  // Parts and still stand where they were opened (with Trusted, as the last
  // call left them); returns how many they cover.
  size_t Reuse(const std::vector<std::string>& parts, size_t count, bool trusted) {
    size_t kept = 1;
    while (kept < Levels.size() && kept - 1 < count && Levels[kept].Part == parts[kept - 1]) {
      struct stat st;
      if (!trusted) {
        if (fstatat(Levels[kept - 1].Fd, Levels[kept].Name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !SameDirectory(Levels[kept].St, st))
          break;
        Levels[kept].St = st;
      }
      ++kept;
    }
    Close(kept);
    return kept - 1;
  }

  // Name as it stands in the current directory: the exact name when present,
  // else its case-blind match, else Name itself (a new entry keeps its case).
  // With Remembered, a name the directory's remembered names surely lack is
  // taken as missing without a look.
  std::string Existing(const std::string& name, struct stat& st, bool& exists, bool remembered = false) {
    TLevel& dir = Current();
    const std::string key = dir.Path.empty() ? "/" : dir.Path;
    // Directories below the base were looked at on the way; the base was not.
    if (Levels.size() == 1) fstat(dir.Fd, &dir.St);
    exists = false;
    if (BaseRemoved()) return name;
    if (remembered && host::KnownToHoldAt(key, dir.St, name) == 0) return name;
    exists = fstatat(dir.Fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists) return name;
    std::string match = host::FindCaseVariantAt(dir.Fd, key, dir.St, name);
    if (!match.empty() && fstatat(dir.Fd, match.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      exists = true;
      return match;
    }
    return name;
  }

  // Tells the name memory that the current directory now holds Name; its
  // state before the create is the one the lookup of Name saw.
  void NoteCreated(const std::string& name) {
    TLevel& dir = Current();
    const struct stat before = dir.St;
    if (fstat(dir.Fd, &dir.St) == 0) host::NoteCreatedAt(dir.Path.empty() ? "/" : dir.Path, before, dir.St, name);
  }

  // Steps into directory Name, creating it when Create is set and it is
  // missing. A link in its place is refused with ERROR_CANT_RESOLVE_FILENAME.
  bool Enter(const std::string& part, bool create) {
    if (part == ".") return true;
    if (part == "..") {
      // Climbing above the base is not "beneath".
      if (Levels.size() <= 1) return host::Fail(ERROR_ACCESS_DENIED);
      Close(Levels.size() - 1);
      return true;
    }
    struct stat st;
    bool exists = false;
    std::string name = Existing(part, st, exists);
    bool made = false;
    if (!exists && create) {
      made = mkdirat(Current().Fd, name.c_str(), 0777) == 0;
      if (made) NoteCreated(name);
      else if (errno != EEXIST) return host::FailErrno(errno, HostPathOf(name));
    }
    TLevel level;
    level.Fd = openat(Current().Fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (level.Fd < 0) {
      const int err = errno;
      if (fstatat(Current().Fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
        return host::Fail(ERROR_CANT_RESOLVE_FILENAME);
      if (err == ENOTDIR) return host::Fail(ERROR_DIRECTORY);
      if (err == ENOENT) return host::Fail(ERROR_PATH_NOT_FOUND);  // a directory of the path is missing
      return host::FailErrno(err, HostPathOf(name));
    }
    fstat(level.Fd, &level.St);
    level.Part = part;
    level.Path = HostPathOf(name);
    if (made) host::NoteMadeAt(level.Fd, level.Path.empty() ? "/" : level.Path, level.St);
    level.Name = std::move(name);
    Levels.push_back(std::move(level));
    return true;
  }

  // Opens the directories of the first Count of Parts, creating the missing
  // ones with Create.
  bool Reach(const std::string& base, const std::vector<std::string>& parts, size_t count, bool create,
             bool trusted = false) {
    if (!OpenBase(base)) return false;
    for (size_t i = Reuse(parts, count, trusted); i < count; ++i)
      if (!Enter(parts[i], create)) return false;
    return true;
  }

  // The file of CreateFile, its directories reached from what is open; with
  // Remembered, a name surely missing by the remembered names is not looked for.
  HANDLE Create(const std::string& base, const std::vector<std::string>& parts, bool remembered,
                bool replaceReadOnly) {
    if (!Reach(base, parts, parts.size() - 1, false)) return INVALID_HANDLE_VALUE;
    struct stat st;
    bool exists = false;
    const std::string name = Existing(parts.back(), st, exists, remembered);
    if (BaseRemoved()) {
      host::Fail(ERROR_PATH_NOT_FOUND);  // made anew by the caller's second try
      return INVALID_HANDLE_VALUE;
    }
    const int dir = Current().Fd;
    int flags = O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC;
    if (exists) {
      // A directory is no file, and read-only is refused as for any writer,
      // unless the caller means to replace it.
      const bool readOnly = S_ISREG(st.st_mode) && host::IsReadOnlyMode(st.st_mode);
      if (S_ISDIR(st.st_mode) || (readOnly && !replaceReadOnly)) {
        host::Fail(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
      }
      // Anything but a plain writable file of its own is replaced, not written
      // through: a link, a second name of a file elsewhere, a pipe or a device.
      if (!S_ISREG(st.st_mode) || st.st_nlink > 1 || readOnly) {
        if (unlinkat(dir, name.c_str(), 0) != 0 && errno != ENOENT) {
          host::FailErrno(errno, HostPathOf(name));
          return INVALID_HANDLE_VALUE;
        }
        exists = false;
      }
    }
    // A new file is new: whatever appeared in its place since we looked is
    // looked at as an existing one.
    if (!exists) flags |= O_EXCL;
    const int fd = openat(dir, name.c_str(), flags, 0666);
    if (fd < 0) {
      // A link put there since we looked, or a file that appeared.
      host::FailErrno(errno, HostPathOf(name));
      return INVALID_HANDLE_VALUE;
    }
    if (!exists) NoteCreated(name);
    SetLastError(ERROR_SUCCESS);
    return fd;
  }

  // LinkFile's walk, as Create's first try.
  bool Link(const std::string& base, const std::vector<std::string>& parts, int file) {
    if (!Reach(base, parts, parts.size() - 1, false)) return false;
    struct stat st;
    bool exists = false;
    const std::string name = Existing(parts.back(), st, exists, true);
    if (BaseRemoved()) return host::Fail(ERROR_PATH_NOT_FOUND);
    if (exists) return host::Fail(ERROR_FILE_EXISTS);
    // The name is made in the directory held open, never through a link
    // (linkat follows none at the new name): whatever stands there by now
    // makes it fail.
    if (LinkByDescriptor(file, Current().Fd, name) != 0)
      return errno == EEXIST ? host::Fail(ERROR_FILE_EXISTS) : host::FailErrno(errno, HostPathOf(name));
    NoteCreated(name);
    SetLastError(ERROR_SUCCESS);
    return true;
  }
};

TBeneathWalk::TBeneathWalk(std::string_view Base) : F(std::make_unique<TState>()) { F->Base = Base; }

TBeneathWalk::~TBeneathWalk() = default;

const std::string& TBeneathWalk::Base() const { return F->Base; }

bool TBeneathWalk::ForceDirectories(std::string_view path) {
  const std::string b = BaseFor(F->Base, path);
  std::vector<std::string> parts;
  if (!PartsBelow(b, path, parts)) return host::Fail(ERROR_ACCESS_DENIED);
  if (F->Reach(b, parts, parts.size(), true)) return true;
  // What failed may be only what was kept (the base itself gone): once more
  // from nothing, whose answer stands.
  F->Close(0);
  return F->Reach(b, parts, parts.size(), true);
}

bool TBeneathWalk::FileOrLinkExists(std::string_view path, bool JustChecked) {
  const std::string b = BaseFor(F->Base, path);
  std::vector<std::string> parts;
  if (!PartsBelow(b, path, parts) || parts.empty() || parts.back() == "." || parts.back() == ".." ||
      !F->Reach(b, parts, parts.size() - 1, false, JustChecked))
    return win::FileOrLinkExists(path);  // not the walk's to judge: looked up by path, as ever
  struct stat st;
  bool exists = false;
  F->Existing(parts.back(), st, exists, true);
  if (F->BaseRemoved()) return win::FileOrLinkExists(path);
  return exists && !S_ISDIR(st.st_mode);
}

HANDLE TBeneathWalk::CreateFile(std::string_view path, bool ReplaceReadOnly) {
  const std::string b = BaseFor(F->Base, path);
  std::vector<std::string> parts;
  if (!PartsBelow(b, path, parts) || parts.empty() || parts.back() == "." || parts.back() == "..") {
    host::Fail(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  const HANDLE h = F->Create(b, parts, true, ReplaceReadOnly);
  if (h != INVALID_HANDLE_VALUE) return h;
  // What failed may be only what was kept (the base itself gone) or what was
  // remembered: once more from nothing, looking at every name, whose answer stands.
  F->Close(0);
  return F->Create(b, parts, false, ReplaceReadOnly);
}

bool TBeneathWalk::LinkFile(std::string_view path, HANDLE File) {
  const std::string b = BaseFor(F->Base, path);
  std::vector<std::string> parts;
  if (!PartsBelow(b, path, parts) || parts.empty() || parts.back() == "." || parts.back() == "..")
    return host::Fail(ERROR_ACCESS_DENIED);
  return F->Link(b, parts, static_cast<int>(File));
}

TUnnamedFiles::~TUnnamedFiles() {
  if (FDir >= 0) close(FDir);
}

bool TUnnamedFiles::Open(std::string_view Dir) {
  if (FDir >= 0) close(FDir);
  const std::string host = ToHostPath(Dir);
  FDir = open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return FDir >= 0 || host::FailErrno(errno, host);
}

HANDLE TUnnamedFiles::Create() const {
  const int fd = openat(FDir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (fd < 0) {
    SetLastError(ErrorFromErrno(errno));
    return INVALID_HANDLE_VALUE;
  }
  return fd;
}

bool ForceDirectoriesBeneath(std::string_view base, std::string_view path) {
  return TBeneathWalk(base).ForceDirectories(path);
}

HANDLE CreateFileBeneath(std::string_view base, std::string_view path) {
  return TBeneathWalk(base).CreateFile(path);
}

}  // namespace win
