// Case-blind lookup of names in a directory, as Windows resolves them, with a
// memory of each directory's names: extracting thousands of new files into one
// directory must not read the directory once per file.
//
// A directory's remembered names are used while its identity and last-change
// time are those seen when they were read. A listing read while the directory
// had just changed is used for that one lookup only, since a further change
// within the file system's time granularity would not move the time: "just"
// is the current tick of the clock the kernel stamps times from, where the
// file system keeps times that fine (FineTimes), else the last two seconds
// (FAT's granularity; a file system not known here is taken as that coarse).
// A listing has to be trusted before bulk creates, or each create reads the
// directory again. When
// this process creates an entry (NoteCreatedAt), the listing stays trusted,
// with the directory's new time, only if it was trusted and the directory's
// state just before the create was still the one it was read in: a listing
// not trusted may lack a name another program made in the same tick, and our
// create, moving the time on, must not cover that up. A directory this
// process has just made (NoteMadeAt) is read at once and trusted as such a
// create is: its state before is known (it was not there), and without that
// a new directory, its time always recent while entries are made in it, would
// be read again at every lookup. Only hashes of the
// folded names are kept (memory stays small for huge directories); a hit is
// confirmed by reading the directory.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "platform/CodePages.h"
#include "platform/Host.h"
#include "platform/ThreadAnnotations.h"

namespace win::host {

namespace {

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c; }

// The name as compared without regard to case: ASCII folded in place, any
// other text through the wide upper case.
std::string FoldKey(std::string_view name) {
  for (char c : name)
    if (c & 0x80) return WideToUtf8(WideUpperCase(Utf8ToWide(name)));
  std::string key(name);
  for (char& c : key) c = AsciiUpper(c);
  return key;
}

uint64_t Hash(std::string_view name) { return std::hash<std::string>{}(FoldKey(name)); }

// Opens directory Fd (or, when Fd < 0, the one at path Dir) for reading its names.
std::unique_ptr<DIR, int (*)(DIR*)> OpenListing(int Fd, const std::string& dir) {
  if (Fd < 0) return {opendir(dir.c_str()), closedir};
  const int own = openat(Fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* d = own >= 0 ? fdopendir(own) : nullptr;
  if (!d && own >= 0) close(own);
  return {d, closedir};
}

// The entry of the directory whose name equals name without regard to case:
// the first in byte order when several do. Empty when none. Reads the whole
// directory.
std::string ScanDirectory(int Fd, const std::string& dir, std::string_view name) {
  auto d = OpenListing(Fd, dir);
  if (!d) return {};
  const std::string want = FoldKey(name);
  std::string best;
  while (const dirent* e = readdir(d.get())) {
    std::string_view n = e->d_name;
    if (n == "." || n == "..") continue;
    if ((best.empty() || n < best) && FoldKey(n) == want) best = n;
  }
  return best;
}

struct TListing {
  dev_t Device = 0;
  ino_t Inode = 0;
  timespec Changed{};
  bool Trusted = false;
  std::unordered_set<uint64_t> Names;  // hashes of the folded names
};

// Directories with more names are read per lookup rather than remembered.
constexpr size_t MaxNames = 1 << 16;
// Remembered directories; all are forgotten when there would be more. Enough
// for the directories of a large package: a directory forgotten while its
// time is recent (entries are being made in it) is not trusted again.
constexpr size_t MaxListings = 1024;

TMutex Lock;
std::unordered_map<std::string, TListing> Listings GUARDED_BY(Lock);

bool SameState(const TListing& l, const struct stat& st) {
  return l.Device == st.st_dev && l.Inode == st.st_ino && l.Changed.tv_sec == st.st_mtim.tv_sec &&
         l.Changed.tv_nsec == st.st_mtim.tv_nsec;
}

void Record(TListing& l, const struct stat& st) {
  l.Device = st.st_dev;
  l.Inode = st.st_ino;
  l.Changed = st.st_mtim;
}

std::atomic<uint64_t> GListingsRead{0};

// Whether the file system of dir (open as Fd, or by path when Fd < 0) in
// state st keeps times as fine as the kernel's clock ticks: the local file
// systems that store nanoseconds, and a time with a fraction of a second
// (ext2 and ext3 share ext4's magic and store whole seconds).
bool FineTimes(int Fd, const std::string& dir, const struct stat& st) {
  if (st.st_mtim.tv_nsec == 0) return false;
  struct statfs fs;
  if ((Fd >= 0 ? fstatfs(Fd, &fs) : statfs(dir.c_str(), &fs)) != 0) return false;
  switch (static_cast<uint64_t>(fs.f_type)) {
    case 0xEF53:      // ext4
    case 0x58465342:  // XFS
    case 0x9123683E:  // Btrfs
    case 0x01021994:  // tmpfs
    case 0xF2F52010:  // F2FS
    case 0x794C7630:  // overlayfs (the times of the layer below)
      return true;
    default:
      return false;
  }
}

// The kernel's clock as it stamps changes: a change after Read has a time of
// Read or later.
timespec CoarseNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return now;
}

// Whether every change after Read would move the directory's time off st's.
bool Settled(int Fd, const std::string& dir, const struct stat& st, const timespec& Read) {
  const timespec& m = st.st_mtim;
  if (FineTimes(Fd, dir, st)) return m.tv_sec < Read.tv_sec || (m.tv_sec == Read.tv_sec && m.tv_nsec < Read.tv_nsec);
  return Read.tv_sec - m.tv_sec > 1;
}

// Reads dir's names into l; false when it has too many to remember.
bool ReadListing(int Fd, const std::string& dir, TListing& l) {
  GListingsRead.fetch_add(1, std::memory_order_relaxed);
  l.Names.clear();
  auto d = OpenListing(Fd, dir);
  if (!d) return false;
  while (const dirent* e = readdir(d.get())) {
    std::string_view n = e->d_name;
    if (n == "." || n == "..") continue;
    if (l.Names.size() >= MaxNames) return false;
    l.Names.insert(Hash(n));
  }
  return true;
}

}  // namespace

int KnownToHoldAt(const std::string& dir, const struct stat& st, std::string_view name) {
  TLock guard(Lock);
  auto it = Listings.find(dir);
  if (it == Listings.end() || !it->second.Trusted || !SameState(it->second, st)) return -1;
  return it->second.Names.count(Hash(name)) != 0 ? 1 : 0;
}

std::string FindCaseVariantAt(int Fd, const std::string& dir, const struct stat& st, std::string_view name) {
  bool mayExist = true;
  {
    TLock guard(Lock);
    auto it = Listings.find(dir);
    if (it == Listings.end()) {
      if (Listings.size() >= MaxListings) Listings.clear();
      it = Listings.emplace(dir, TListing{}).first;
    }
    TListing& l = it->second;
    if (!l.Trusted || !SameState(l, st)) {
      const timespec read = CoarseNow();  // taken before the names are
      if (!ReadListing(Fd, dir, l)) {
        Listings.erase(it);
        return ScanDirectory(Fd, dir, name);
      }
      Record(l, st);
      l.Trusted = Settled(Fd, dir, st, read);
    }
    mayExist = l.Names.count(Hash(name)) != 0;
  }
  return mayExist ? ScanDirectory(Fd, dir, name) : std::string();
}

std::string FindCaseVariant(const std::string& dir, std::string_view name) {
  struct stat st;
  if (stat(dir.c_str(), &st) != 0) return {};
  return FindCaseVariantAt(-1, dir, st, name);
}

void NoteCreatedAt(const std::string& dir, const struct stat& before, const struct stat& after,
                   std::string_view name) {
  TLock guard(Lock);
  auto it = Listings.find(dir);
  if (it == Listings.end()) return;
  TListing& l = it->second;
  if (l.Names.size() >= MaxNames) {
    Listings.erase(it);
    return;
  }
  // Our own change: the names stay known, with the directory's new time,
  // and trusted only as far as they were trusted up to the create.
  l.Trusted = l.Trusted && SameState(l, before);
  l.Names.insert(Hash(name));
  Record(l, after);
}

void NoteMadeAt(int Fd, const std::string& dir, const struct stat& st) {
  TLock guard(Lock);
  if (Listings.size() >= MaxListings) Listings.clear();
  TListing& l = Listings[dir];
  if (!ReadListing(Fd, dir, l)) {
    Listings.erase(dir);
    return;
  }
  Record(l, st);
  l.Trusted = true;
}

uint64_t ListingsRead() { return GListingsRead.load(std::memory_order_relaxed); }

void NoteMade(const std::string& hostPath) {
  struct stat st;
  if (stat(hostPath.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  NoteMadeAt(-1, hostPath, st);
}

struct stat BeforeCreate(const std::string& hostPath) {
  struct stat st {};
  if (stat(ParentOf(hostPath).c_str(), &st) != 0) st = {};
  return st;
}

void NoteCreated(const std::string& hostPath, const struct stat& before) {
  const std::string dir = ParentOf(hostPath);
  struct stat after;
  if (before.st_ino != 0 && stat(dir.c_str(), &after) == 0) {
    NoteCreatedAt(dir, before, after, std::string_view(hostPath).substr(hostPath.rfind('/') + 1));
    return;
  }
  // The directory's state before the create is not known: whatever is
  // remembered of it is read again at the next lookup.
  TLock guard(Lock);
  auto it = Listings.find(dir);
  if (it != Listings.end()) it->second.Trusted = false;
}

}  // namespace win::host
