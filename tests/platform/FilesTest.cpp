// File operations with Windows semantics; the read-only attribute holds even for root.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "platform/Files.h"
#include "platform/Find.h"
#include "platform/Handles.h"
#include "platform/Host.h"
#include "platform/Paths.h"
#include "platform/Times.h"
#include "tests/support/TempDrive.h"

using testing_support::TempDrive;

namespace {

// Only permission bits are returned. A failed stat gives 0, which looks the same as no
// permissions.
unsigned Mode(const std::string& host) {
  struct stat st;
  return stat(host.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

std::vector<std::string> Find(const std::string& mask, int32_t attr) {
  std::vector<std::string> names;
  win::TSearchRec f;
  // Results come in the order FindFirst/FindNext return them. FindClose runs even when FindFirst
  // found nothing.
  for (int rc = win::FindFirst(mask, attr, f); rc == 0; rc = win::FindNext(f)) names.push_back(f.Name);
  win::FindClose(f);
  return names;
}

}  // namespace

TEST(Files, ReadOnlyFilesCannotBeDeletedOrOverwritten) {
  TempDrive drive;
  drive.WriteFile("ro.txt", "keep");
  drive.WriteFile("src.txt", "new");
  // The upper-case spelling resolves to ro.txt because drive paths are case-insensitive.
  ASSERT_TRUE(win::SetFileAttributesA("C:\\RO.TXT", win::FILE_ATTRIBUTE_READONLY));
  // Read-only on the host means all three write bits are cleared, which is what still stops root
  // through the library's own checks.
  EXPECT_EQ(Mode(drive.Host("ro.txt")) & 0222, 0u);
  EXPECT_EQ(win::GetFileAttributesA("C:\\ro.txt"), win::FILE_ATTRIBUTE_READONLY | win::FILE_ATTRIBUTE_ARCHIVE);
  EXPECT_TRUE(win::IsReadOnly("C:\\ro.txt"));

  EXPECT_FALSE(win::DeleteFileA("C:\\ro.txt"));
  EXPECT_EQ(win::GetLastError(), win::ERROR_ACCESS_DENIED);
  EXPECT_FALSE(win::CopyFileA("C:\\src.txt", "C:\\ro.txt", false));
  EXPECT_EQ(win::GetLastError(), win::ERROR_ACCESS_DENIED);
  EXPECT_FALSE(win::MoveFileExA("C:\\src.txt", "C:\\ro.txt", win::MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(win::GetLastError(), win::ERROR_ACCESS_DENIED);
  EXPECT_EQ(win::CreateFileA("C:\\ro.txt", win::GENERIC_WRITE, 0, win::OPEN_EXISTING, 0), win::INVALID_HANDLE_VALUE);
  EXPECT_EQ(win::GetLastError(), win::ERROR_ACCESS_DENIED);
  EXPECT_EQ(drive.ReadFile("ro.txt"), "keep");

  win::HANDLE h = win::CreateFileA("C:\\ro.txt", win::GENERIC_READ, 0, win::OPEN_EXISTING, 0);
  ASSERT_NE(h, win::INVALID_HANDLE_VALUE);
  win::CloseHandle(h);
  // Attribute 0 clears read-only and restores write permission, so the same delete now succeeds.
  ASSERT_TRUE(win::SetFileAttributesA("C:\\ro.txt", 0));
  EXPECT_TRUE(win::DeleteFileA("C:\\ro.txt"));
  EXPECT_FALSE(drive.Exists("ro.txt"));
}

TEST(Files, FailuresCarryWindowsCodes) {
  TempDrive drive;
  drive.WriteFile("file", "x");
  drive.WriteFile("dir/a", "x");
  const struct { std::function<bool()> call; win::DWORD error; const char* what; } cases[] = {
      {[] { return win::DeleteFileA("C:\\missing"); }, win::ERROR_FILE_NOT_FOUND, "missing file"},
      {[] { return win::DeleteFileA("C:\\nodir\\missing"); }, win::ERROR_PATH_NOT_FOUND, "missing directory"},
      {[] { return win::DeleteFileA("C:\\file\\x"); }, win::ERROR_PATH_NOT_FOUND, "path through a file"},
      {[] { return win::DeleteFileA("C:\\dir"); }, win::ERROR_ACCESS_DENIED, "a directory"},
      {[] { return win::CopyFileA("C:\\file", "C:\\dir\\a", true); }, win::ERROR_FILE_EXISTS, "fail if exists"},
      {[] { return win::CopyFileA("C:\\file", "C:\\FILE", false); }, win::ERROR_SHARING_VIOLATION, "onto itself"},
      {[] { return win::CopyFileA("C:\\missing", "C:\\f2", false); }, win::ERROR_FILE_NOT_FOUND, "missing source"},
      {[] { return win::CopyFileA("C:\\file", "C:\\nodir\\f", false); }, win::ERROR_PATH_NOT_FOUND, "missing target dir"},
      {[] { return win::MoveFileExA("C:\\file", "C:\\dir\\a", 0); }, win::ERROR_ALREADY_EXISTS, "move onto a file"},
      {[] { return win::MoveFileExA("C:\\missing", "C:\\m", 3); }, win::ERROR_FILE_NOT_FOUND, "move a missing file"},
      {[] { return win::CreateDirectoryA("C:\\dir"); }, win::ERROR_ALREADY_EXISTS, "existing directory"},
      {[] { return win::CreateDirectoryA("C:\\nodir\\sub"); }, win::ERROR_PATH_NOT_FOUND, "missing parent"},
      {[] { return win::RemoveDirectoryA("C:\\dir"); }, win::ERROR_DIR_NOT_EMPTY, "not empty"},
      {[] { return win::RemoveDirectoryA("C:\\file"); }, win::ERROR_DIRECTORY, "not a directory"},
      {[] { return win::ForceDirectories("C:\\file\\sub"); }, win::ERROR_PATH_NOT_FOUND, "below a file"},
      {[] { return win::ClearDir("C:\\nodir"); }, win::ERROR_FILE_NOT_FOUND, "clear a missing directory"},
      {[] { return win::CreateFileA("C:\\file", win::GENERIC_WRITE, 0, win::CREATE_NEW, 0) != win::INVALID_HANDLE_VALUE; },
       win::ERROR_FILE_EXISTS, "create new"},
      {[] { return win::CreateFileA("C:\\nodir\\f", win::GENERIC_WRITE, 0, win::CREATE_ALWAYS, 0) != win::INVALID_HANDLE_VALUE; },
       win::ERROR_PATH_NOT_FOUND, "create in a missing directory"},
  };
  for (const auto& c : cases) {
    // Clearing first means a code left by an earlier case cannot make this case pass.
    win::SetLastError(0);
    EXPECT_FALSE(c.call()) << c.what;
    EXPECT_EQ(win::GetLastError(), c.error) << c.what;
  }
  // None of the refused calls may have changed the file, including the copy onto itself by a
  // different case.
  EXPECT_EQ(drive.ReadFile("file"), "x");
  // The message has no trailing period or newline.
  EXPECT_EQ(win::SysErrorMessage(win::ERROR_ACCESS_DENIED), "Access is denied");
}

TEST(Files, LastErrorBelongsToTheThread) {
  win::SetLastError(win::ERROR_ACCESS_DENIED);
  win::DWORD seen = 1;
  // A new thread starts with last error 0. It cannot see the ERROR_ACCESS_DENIED set on the test
  // thread, and the test thread keeps its own value.
  std::thread([&] { seen = win::GetLastError(); }).join();
  EXPECT_EQ(seen, 0u);
  EXPECT_EQ(win::GetLastError(), win::ERROR_ACCESS_DENIED);
}

TEST(Files, CopyKeepsPermissionsAndLastWriteTime) {
  TempDrive drive;
  drive.WriteFile("bin/tool", "#!/bin/sh\necho ran\n");
  ASSERT_TRUE(win::SetFilePermissions("C:\\bin\\tool", 0750));
  // The DOS stamp packs year-1980, month, day, hour, minute and seconds/2. Here 40, 3, 15, 10, 20,
  // 7 is 2020-03-15 10:20:14.
  ASSERT_TRUE(win::FileSetDate("C:\\bin\\tool", (40 << 25) | (3 << 21) | (15 << 16) | (10 << 11) | (20 << 5) | 7));
  ASSERT_TRUE(win::ForceDirectories("C:\\Out\\Deep\\er"));
  // The source is spelled in upper case and the target in lower case, yet both resolve to the
  // mixed-case directories. Fail-if-exists passes because the target is new.
  ASSERT_TRUE(win::CopyFileA("C:\\BIN\\TOOL", "C:\\out\\deep\\er\\tool", true));
  EXPECT_EQ(Mode(drive.Host("Out/Deep/er/tool")), 0750u);
  EXPECT_EQ(win::FileAge("C:\\Out\\Deep\\er\\tool"), (40 << 25) | (3 << 21) | (15 << 16) | (10 << 11) | (20 << 5) | 7);
  std::string out;
  // The copy kept the execute bits, so the host can run it.
  EXPECT_EQ(testing_support::RunCommand(drive.Host("Out/Deep/er/tool"), &out), 0);
  EXPECT_EQ(out, "ran\n");
  // Wide paths carry non-ASCII names, and the host file name is the UTF-8 spelling.
  EXPECT_TRUE(win::CopyFileW(L"C:\\bin\\tool", L"C:\\Out\\日本", false));
  EXPECT_EQ(drive.ReadFile("Out/日本"), "#!/bin/sh\necho ran\n");
}

namespace {

// Stand-ins for the kernel's in-place copy: what it did, and how it behaves.
struct TKernelCopyRecord {
  int Calls = 0;
  int64_t Bytes = 0;   // copied by the kernel
  // Once Bytes reaches RefuseAfter, every later call fails with this errno. With the default
  // RefuseAfter of 0, the first call fails.
  int RefuseWith = 0;  // errno once RefuseAfter bytes are copied; 0: never
  int64_t RefuseAfter = 0;
  // Every call reports 0 bytes. The copier must fall back to reading and writing instead of
  // treating that as the end of the file.
  bool GivesNothing = false;
};
TKernelCopyRecord gKernel;

ssize_t RecordingKernelCopy(int in, off_t* inOffset, int out, off_t* outOffset, size_t length,
                            unsigned flags) {
  ++gKernel.Calls;
  if (gKernel.GivesNothing) return 0;
  if (gKernel.RefuseWith != 0) {
    if (gKernel.Bytes >= gKernel.RefuseAfter) {
      errno = gKernel.RefuseWith;
      return -1;
    }
    // The length is clamped so that the refusal starts exactly at RefuseAfter. For example, with 3
    // MiB as the limit and 2.5 MiB done, the next call moves at most 0.5 MiB and the one after
    // fails.
    length = std::min<size_t>(length, static_cast<size_t>(gKernel.RefuseAfter - gKernel.Bytes));
  }
  // The real system call does the work, so results are genuine. Only positive counts are added to
  // Bytes.
  const ssize_t n = copy_file_range(in, inOffset, out, outOffset, length, flags);
  if (n > 0) gKernel.Bytes += n;
  return n;
}

// Puts the recording stand-in in place of the kernel's copy for the scope.
class TKernelCopyStandIn {
 public:
  // The previous hook is saved and restored on destruction, and gKernel is reset per scope.
  // Copying is deleted so the restore happens exactly once.
  explicit TKernelCopyStandIn(const TKernelCopyRecord& behaviour) : FOld(win::host::KernelCopy) {
    gKernel = behaviour;
    win::host::KernelCopy = RecordingKernelCopy;
  }
  ~TKernelCopyStandIn() { win::host::KernelCopy = FOld; }
  TKernelCopyStandIn(const TKernelCopyStandIn&) = delete;
  TKernelCopyStandIn& operator=(const TKernelCopyStandIn&) = delete;

 private:
  win::host::TKernelCopy FOld;
};

// Bytes that do not repeat within a buffer, so a misplaced block shows.
std::string Pattern(size_t size) {
  std::string s(size, '\0');
  // These are fixed-seed shift-xor steps, so every run produces the same bytes and a shifted or
  // repeated block cannot compare equal.
  uint32_t x = 2463534242u;
  for (char& c : s) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return s;
}

}  // namespace

TEST(Files, CopyByTheKernelOrByReadingAndWriting) {
  TempDrive drive;
  // 5 MiB plus 12345 bytes is not a whole number of buffers, so the last block is partial.
  const std::string large = Pattern((5 << 20) + 12345);  // more than one read-and-write buffer
  drive.WriteFile("src/large.bin", large);
  drive.WriteFile("src/empty.bin", "");
  ASSERT_TRUE(win::SetFilePermissions("C:\\src\\large.bin", 0640));
  ASSERT_TRUE(win::FileSetDate("C:\\src\\large.bin", (40 << 25) | (3 << 21) | (15 << 16)));

  struct Case {
    const char* What;
    TKernelCopyRecord Kernel;
    bool KernelCopiesAll;  // of the large file
  };
  // Each errno here must make the copier switch to reading and writing and still produce a
  // complete file. In "refused half-way", the kernel has already written 3 MiB, and the copy must
  // carry on or start over from that point.
  const Case cases[] = {
      {"the kernel copies", {}, true},
      {"another file system", {.RefuseWith = EXDEV}, false},
      {"an old kernel", {.RefuseWith = ENOSYS}, false},
      {"a file system without it", {.RefuseWith = EOPNOTSUPP}, false},
      {"a file kind without it", {.RefuseWith = EINVAL}, false},
      {"a filter forbids the call", {.RefuseWith = EPERM}, false},
      {"refused half-way", {.RefuseWith = EXDEV, .RefuseAfter = 3 << 20}, false},
      {"nothing from the kernel", {.GivesNothing = true}, false},
  };
  for (const Case& c : cases) {
    TKernelCopyStandIn kernel(c.Kernel);
    ASSERT_TRUE(win::ForceDirectories("C:\\out"));
    drive.WriteFile("out/existing.bin", Pattern(7 << 20));  // longer than the source: cut to size

    EXPECT_TRUE(win::CopyFileA("C:\\src\\large.bin", "C:\\out\\large.bin", true)) << c.What;
    EXPECT_TRUE(drive.ReadFile("out/large.bin") == large) << c.What;
    // The kernel copy is always tried first, whatever happens after.
    EXPECT_GT(gKernel.Calls, 0) << c.What;
    // Bytes equals the full size only when the kernel did all of it. A refusal or zero count
    // leaves the rest to reading and writing.
    EXPECT_EQ(gKernel.Bytes == static_cast<int64_t>(large.size()), c.KernelCopiesAll) << c.What;
    EXPECT_EQ(Mode(drive.Host("out/large.bin")), 0640u) << c.What;
    EXPECT_EQ(win::FileAge("C:\\out\\large.bin"), (40 << 25) | (3 << 21) | (15 << 16)) << c.What;

    // The existing target is 7 MiB, larger than the source. An exact match proves it was truncated
    // and not just overwritten at the front.
    EXPECT_TRUE(win::CopyFileW(L"C:\\src\\large.bin", L"C:\\out\\existing.bin", false)) << c.What;
    EXPECT_TRUE(drive.ReadFile("out/existing.bin") == large) << c.What;

    // An empty source still produces an empty target file.
    EXPECT_TRUE(win::CopyFileA("C:\\src\\empty.bin", "C:\\out\\empty.bin", true)) << c.What;
    EXPECT_TRUE(drive.Exists("out/empty.bin")) << c.What;
    EXPECT_EQ(drive.ReadFile("out/empty.bin"), "") << c.What;
    // Clearing between cases lets each fail-if-exists copy start on a fresh target.
    ASSERT_TRUE(win::ClearDir("C:\\out"));
  }
}

TEST(Files, FailedCopyLeavesNothingAndNeverCutsItsSource) {
  TempDrive drive;
  const std::string data = Pattern(3 << 20);
  drive.WriteFile("src.bin", data);
  drive.WriteFile("old.bin", "old");
  for (int err : {ENOSPC, EIO}) {
    // The kernel copies a part, then meets a real fault: no read-and-write
    // retry, and no half copy left behind.
    TKernelCopyStandIn kernel({.RefuseWith = err, .RefuseAfter = 1 << 20});
    EXPECT_FALSE(win::CopyFileA("C:\\src.bin", "C:\\new.bin", false)) << err;
    EXPECT_EQ(win::GetLastError(), win::ErrorFromErrno(err)) << err;
    EXPECT_FALSE(drive.Exists("new.bin")) << err;
    // Replacing an existing target also fails. The half-written old.bin is removed, not left
    // truncated, so it is rewritten for the next errno.
    EXPECT_FALSE(win::CopyFileA("C:\\src.bin", "C:\\old.bin", false)) << err;
    EXPECT_FALSE(drive.Exists("old.bin")) << err;
    drive.WriteFile("old.bin", "old");
  }
  // A target that is the source under another name is refused before it is
  // opened: truncating it would destroy the source.
  ASSERT_EQ(link(drive.Host("src.bin").c_str(), drive.Host("link.bin").c_str()), 0);
  TKernelCopyStandIn kernel({});
  // The hard link shares the source's inode. It is refused with ERROR_SHARING_VIOLATION, as the
  // same name by case would be.
  EXPECT_FALSE(win::CopyFileA("C:\\src.bin", "C:\\link.bin", false));
  EXPECT_EQ(win::GetLastError(), win::ERROR_SHARING_VIOLATION);
  EXPECT_FALSE(win::CopyFileA("C:\\src.bin", "C:\\SRC.BIN", false));
  // No kernel call was made, so both refusals happened before any target was opened or truncated.
  EXPECT_EQ(gKernel.Calls, 0);
  EXPECT_TRUE(drive.ReadFile("src.bin") == data);
}

TEST(Files, MoveAcrossFileSystemsCopiesAndDeletes) {
  TempDrive drive;
  char shm[] = "/dev/shm/station-move-XXXXXX";
  ASSERT_NE(mkdtemp(shm), nullptr);
  struct stat a, b;
  ASSERT_EQ(stat(shm, &a), 0);
  ASSERT_EQ(stat(drive.Root().c_str(), &b), 0);
  // On a single file system a rename would succeed, so the cross-device path could not be reached
  // and the test is skipped.
  if (a.st_dev == b.st_dev) {
    rmdir(shm);
    GTEST_SKIP() << "/dev/shm and the work disk are one file system here";
  }
  setenv("STATION_DRIVE_D", shm, 1);
  drive.WriteFile("KORA/pkg.bin", std::string(300000, 'z'));
  ASSERT_TRUE(win::SetFilePermissions("C:\\KORA\\pkg.bin", 0751));
  win::FILETIME before{};
  ASSERT_TRUE(win::GetFileLastWriteTime("C:\\KORA\\pkg.bin", before));

  // With replacement alone, a move across devices is refused. Flags 3 add copying, and the move
  // then copies and deletes.
  EXPECT_FALSE(win::MoveFileExA("C:\\KORA\\pkg.bin", "D:\\pkg.bin", win::MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(win::GetLastError(), win::ERROR_NOT_SAME_DEVICE);
  ASSERT_TRUE(win::MoveFileExA("C:\\KORA\\pkg.bin", "D:\\pkg.bin", 3));
  EXPECT_FALSE(drive.Exists("KORA/pkg.bin"));
  EXPECT_EQ(testing_support::ReadHostFile(std::string(shm) + "/pkg.bin"), std::string(300000, 'z'));
  EXPECT_EQ(Mode(std::string(shm) + "/pkg.bin"), 0751u);
  win::FILETIME after{};
  ASSERT_TRUE(win::GetFileLastWriteTime("D:\\pkg.bin", after));
  // Times are compared in whole seconds through FileTimeToUnixTime.
  EXPECT_EQ(win::FileTimeToUnixTime(after), win::FileTimeToUnixTime(before));
  // And back onto an existing file.
  drive.WriteFile("KORA/pkg.bin", "old");
  // The target is spelled in a different case from the existing KORA/pkg.bin, yet it replaces that
  // file.
  ASSERT_TRUE(win::MoveFileExA("D:\\pkg.bin", "C:\\kora\\PKG.BIN", 3));
  EXPECT_EQ(drive.ReadFile("KORA/pkg.bin").size(), 300000u);
  EXPECT_TRUE(win::ClearDir("D:\\"));
  unsetenv("STATION_DRIVE_D");
}

TEST(Files, ClearDirRemovesReadOnlyContent) {
  TempDrive drive;
  drive.WriteFile("Stage/a/ro.txt", "x");
  drive.WriteFile("Stage/.hidden", "x");
  ASSERT_TRUE(win::SetFileAttributesA("C:\\Stage\\a\\ro.txt", win::FILE_ATTRIBUTE_READONLY));
  // Mode 0500 removes write permission from the directory itself, so ClearDir must restore it
  // before it can delete ro.txt.
  ASSERT_TRUE(win::SetFilePermissions("C:\\Stage\\a", 0500));
  // The lower-case name and trailing backslash still resolve. ClearDir removes the directory
  // itself, not just its contents.
  EXPECT_TRUE(win::ClearDir("C:\\stage\\"));
  EXPECT_FALSE(drive.Exists("Stage"));
  EXPECT_FALSE(win::DirExists("C:\\Stage"));
}

TEST(Files, FindUsesWindowsWildcardsAndAttributes) {
  TempDrive drive;
  drive.WriteFile("d/README", "1");
  drive.WriteFile("d/a.txt", "22");
  drive.WriteFile("d/B.TXT", "333");
  drive.WriteFile("d/.profile", "");
  drive.WriteFile("d/sub/x", "");
  drive.WriteFile("d/ro", "");
  win::SetFileAttributesA("C:\\d\\ro", win::FILE_ATTRIBUTE_READONLY);
  using V = std::vector<std::string>;
  // With attribute 0, directories and the dot file are left out. Names come back in
  // case-insensitive order.
  EXPECT_EQ(Find("C:\\d\\*.*", 0), (V{"a.txt", "B.TXT", "README", "ro"}));
  EXPECT_EQ(Find("C:\\D\\*.*", win::faAnyFile), (V{".profile", "a.txt", "B.TXT", "README", "ro", "sub"}));
  EXPECT_EQ(Find("C:\\d\\*.txt", 0), (V{"a.txt", "B.TXT"}));
  EXPECT_EQ(Find("C:\\d\\readme", 0), (V{"README"}));
  // "*." matches only names without a dot. faDirectory adds sub to the plain files.
  EXPECT_EQ(Find("C:\\d\\*.", win::faDirectory), (V{"README", "ro", "sub"}));

  win::TSearchRec f;
  ASSERT_EQ(win::FindFirst("C:\\d\\s*", win::faDirectory, f), 0);
  EXPECT_EQ(f.Attr, win::faDirectory);
  // Only sub matches "s*", so the next call reports that there are no more files.
  EXPECT_EQ(win::FindNext(f), static_cast<int>(win::ERROR_NO_MORE_FILES));
  ASSERT_EQ(win::FindFirst("C:\\d\\b.txt", 0, f), 0);
  EXPECT_EQ(f.Size, 3);
  // A plain file reports only the archive attribute.
  EXPECT_EQ(f.Attr, win::faArchive);
  EXPECT_EQ(f.Time, win::FileAge("C:\\d\\B.TXT"));
  ASSERT_EQ(win::FindFirst("C:\\d\\ro", 0, f), 0);
  EXPECT_EQ(f.Attr, win::faArchive | win::faReadOnly);
  ASSERT_EQ(win::FindFirst("C:\\d\\.profile", win::faAnyFile, f), 0);
  // A leading dot makes a name hidden, and it is found only because faAnyFile includes hidden
  // entries.
  EXPECT_EQ(f.Attr, win::faArchive | win::faHidden);
  EXPECT_EQ(win::FindFirst("C:\\d\\*.zip", win::faAnyFile, f), static_cast<int>(win::ERROR_FILE_NOT_FOUND));
  // A mask that matches nothing gives ERROR_FILE_NOT_FOUND, while a missing directory gives
  // ERROR_PATH_NOT_FOUND.
  EXPECT_EQ(win::FindFirst("C:\\nodir\\*.*", win::faAnyFile, f), static_cast<int>(win::ERROR_PATH_NOT_FOUND));
  win::FindClose(f);

  drive.WriteFile("w/日本.txt", "abc");
  win::WIN32_FIND_DATAW data;
  win::HANDLE h = win::FindFirstFileW(L"C:\\W\\*.*", data);
  ASSERT_NE(h, win::INVALID_HANDLE_VALUE);
  EXPECT_EQ(data.cFileName, L"日本.txt");
  EXPECT_EQ(data.nFileSizeLow, 3u);
  EXPECT_FALSE(win::FindNextFileW(h, data));
  EXPECT_EQ(win::GetLastError(), win::ERROR_NO_MORE_FILES);
  EXPECT_TRUE(win::FindClose(h));
}

TEST(Files, WindowsMaskRules) {
  const struct { const char* name; const char* mask; bool matches; } cases[] = {
      {"README", "*.*", true},       {"a.b.c", "*.*", true},     {"x.TXT", "*.txt", true},
      {"x.txt1", "*.txt", false},    {"abc", "a?c", true},       {"ac", "a?c", false},
      {"abc", "a*.*", true},         {"abc.d", "*.", false},     {"abc", "*.", true},
      {"\xC0\xE1\xE2.doc", "\xE0*.DOC", true},  // Cyrillic ignores case too
      {"data.7z", "*.zip", false},   {"", "*", true},            {"x", "", false},
  };
  // "*.*" also matches names with no dot. "*." matches only names without one. An empty mask
  // matches nothing, while "*" matches an empty name.
  for (const auto& c : cases) EXPECT_EQ(win::MatchesWindowsMask(c.name, c.mask), c.matches) << c.name << " " << c.mask;
}

TEST(Files, HandlesReadWriteSeekAndTruncate) {
  TempDrive drive;
  win::HANDLE h = win::CreateFileW(L"C:\\h.bin", win::GENERIC_READ | win::GENERIC_WRITE, 0, win::CREATE_ALWAYS, 0);
  ASSERT_NE(h, win::INVALID_HANDLE_VALUE);
  win::DWORD n = 0;
  EXPECT_TRUE(win::WriteFile(h, "0123456789", 10, &n));
  EXPECT_EQ(n, 10u);
  // Seeking -4 from the end of 10 bytes gives position 6.
  EXPECT_EQ(win::FileSeek64(h, -4, win::FILE_END), 6);
  char buf[16] = {};
  EXPECT_TRUE(win::ReadFile(h, buf, sizeof buf, &n));
  EXPECT_EQ(std::string(buf, n), "6789");
  // From position 10 the target would be -10. The position is left unchanged and -1 is returned
  // with ERROR_NEGATIVE_SEEK.
  EXPECT_EQ(win::FileSeek64(h, -20, win::FILE_CURRENT), -1);
  EXPECT_EQ(win::GetLastError(), win::ERROR_NEGATIVE_SEEK);
  EXPECT_EQ(win::FileSeek64(h, 3, win::FILE_BEGIN), 3);
  // The file is cut at the current position, 3, leaving "012".
  EXPECT_TRUE(win::SetEndOfFile(h));
  EXPECT_TRUE(win::CloseHandle(h));
  EXPECT_EQ(drive.ReadFile("h.bin"), "012");
  // The handle is no longer valid after the first close, so a second close fails.
  EXPECT_FALSE(win::CloseHandle(h));
  EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_HANDLE);
}

// Past the file-size limit, with SIGXFSZ ignored, write() fails with EFBIG: a
// short write that must read as a full disk. In a child, so the limit stays there.
TEST(Files, WriteBeyondTheSizeLimitReportsDiskFull) {
  TempDrive drive;
  auto writePastLimit = [] {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{1000, 1000};
    setrlimit(RLIMIT_FSIZE, &limit);
    win::HANDLE h = win::CreateFileA("C:\\big", win::GENERIC_WRITE, 0, win::CREATE_ALWAYS, 0);
    std::string data(4096, 'b');
    win::DWORD n = 0;
    bool ok = win::WriteFile(h, data.data(), 4096, &n);
    // The child exits 0 only if the write reports failure, counts the 1000 bytes that fit under
    // the limit, and sets ERROR_DISK_FULL.
    _exit(!ok && n == 1000 && win::GetLastError() == win::ERROR_DISK_FULL ? 0 : 1);
  };
  EXPECT_EXIT(writePastLimit(), testing::ExitedWithCode(0), "");
}

TEST(Files, TimesConvert) {
  win::FILETIME epoch = win::UnixTimeToFileTime(0);
  EXPECT_EQ((static_cast<uint64_t>(epoch.dwHighDateTime) << 32) | epoch.dwLowDateTime, 116444736000000000ull);
  // Sub-second nanoseconds are dropped, so the round trip returns whole seconds.
  EXPECT_EQ(win::FileTimeToUnixTime(win::UnixTimeToFileTime(1700000000, 123456789)), 1700000000);
  // 2024-02-29 13:45:58 local time.
  int32_t dos = (44 << 25) | (2 << 21) | (29 << 16) | (13 << 11) | (45 << 5) | 29;
  time_t t = win::DosDateTimeToUnixTime(dos);
  struct tm tm {};
  localtime_r(&t, &tm);
  // tm_year counts from 1900, so 124 is 2024.
  EXPECT_EQ(tm.tm_year, 124);
  EXPECT_EQ(tm.tm_mday, 29);
  EXPECT_EQ(tm.tm_sec, 58);
  EXPECT_EQ(win::UnixTimeToDosDateTime(t), dos);
  // The fields are year offset 0, month 1, day 1 and time 0, which is 1980-01-01 00:00:00.
  EXPECT_EQ(win::UnixTimeToDosDateTime(0), (0 << 25) | (1 << 21) | (1 << 16));  // before 1980: the first DOS day
}

namespace {

// Time, attributes and mode set through an open file's handle land on that
// file, the same as by its path; a handle that is not open fails.
TEST(Files, TimeAndModeByHandle) {
  TempDrive drive;
  drive.WriteFile("out/by_handle.txt", "data");
  drive.WriteFile("out/by_path.txt", "data");
  const std::string host = drive.Host("out/by_handle.txt");
  const int fd = open(host.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  const int32_t dos = (40 << 25) | (3 << 21) | (15 << 16) | (10 << 11) | (20 << 5) | 7;
  EXPECT_TRUE(win::FileSetDate(fd, dos));
  EXPECT_TRUE(win::FileSetDate("C:\\out\\by_path.txt", dos));
  EXPECT_EQ(win::FileAge("C:\\out\\by_handle.txt"), win::FileAge("C:\\out\\by_path.txt"));
  EXPECT_EQ(win::FileAge("C:\\out\\by_handle.txt"), dos);

  // 123456700 ns is a whole number of 100 ns ticks, so the exact comparison shows the full
  // sub-second value is kept.
  const win::FILETIME precise = win::UnixTimeToFileTime(1700000000, 123456700);
  EXPECT_TRUE(win::SetFileLastWriteTime(fd, precise));
  win::FILETIME seen{};
  ASSERT_TRUE(win::GetFileLastWriteTime("C:\\out\\by_handle.txt", seen));
  EXPECT_EQ(seen.dwLowDateTime, precise.dwLowDateTime);
  EXPECT_EQ(seen.dwHighDateTime, precise.dwHighDateTime);

  // Bit 04000 is dropped and only 0751 is applied.
  EXPECT_TRUE(win::SetFilePermissions(fd, 0751 | 04000));  // set-id bits are masked off
  EXPECT_EQ(Mode(host), 0751u);
  EXPECT_TRUE(win::SetFileAttributes(fd, win::FILE_ATTRIBUTE_READONLY));
  // Read-only clears the one write bit in 0751, giving 0551. NORMAL restores it.
  EXPECT_EQ(Mode(host), 0551u);
  EXPECT_TRUE(win::SetFileAttributes(fd, win::FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(Mode(host), 0751u);
  close(fd);

  // After close the descriptor is no longer open, so both calls fail.
  EXPECT_FALSE(win::FileSetDate(fd, dos));
  EXPECT_FALSE(win::SetFilePermissions(fd, 0644));
}

}  // namespace

TEST(Files, LockFileExHoldsAgainstEveryOtherHandleUntilClosed) {
  TempDrive drive;
  const win::HANDLE first = win::CreateFileA("C:\\run.lock", win::GENERIC_READ, 0, win::OPEN_ALWAYS, 0);
  const win::HANDLE second = win::CreateFileA("C:\\run.lock", win::GENERIC_READ, 0, win::OPEN_ALWAYS, 0);
  ASSERT_NE(first, win::INVALID_HANDLE_VALUE);
  ASSERT_NE(second, win::INVALID_HANDLE_VALUE);
  const win::DWORD exclusiveNow = win::LOCKFILE_EXCLUSIVE_LOCK | win::LOCKFILE_FAIL_IMMEDIATELY;
  EXPECT_TRUE(win::LockFileEx(first, exclusiveNow));
  // Locks belong to handles, not processes. A second handle in the same process is refused.
  EXPECT_FALSE(win::LockFileEx(second, exclusiveNow));  // the same process, another handle
  EXPECT_EQ(win::GetLastError(), win::ERROR_LOCK_VIOLATION);
  // Under an exclusive lock, a shared lock is refused too.
  EXPECT_FALSE(win::LockFileEx(second, win::LOCKFILE_FAIL_IMMEDIATELY));  // shared too
  EXPECT_TRUE(win::UnlockFileEx(first));
  EXPECT_TRUE(win::LockFileEx(second, exclusiveNow));
  EXPECT_FALSE(win::LockFileEx(first, exclusiveNow));
  // Closing the handle releases its lock without an unlock call.
  EXPECT_TRUE(win::CloseHandle(second));  // closing lets it go
  EXPECT_TRUE(win::LockFileEx(first, exclusiveNow));
  EXPECT_TRUE(win::CloseHandle(first));
}

TEST(Files, FlushFileBuffersOnFilesAndDirectories) {
  TempDrive drive;
  drive.WriteFile("d/f.txt", "x");
  const win::HANDLE file = win::CreateFileA("C:\\d\\f.txt", win::GENERIC_READ, 0, win::OPEN_EXISTING, 0);
  ASSERT_NE(file, win::INVALID_HANDLE_VALUE);
  EXPECT_TRUE(win::FlushFileBuffers(file));
  win::CloseHandle(file);
  // A directory opens only when asked for, and only for reading.
  EXPECT_EQ(win::CreateFileA("C:\\d", win::GENERIC_READ, 0, win::OPEN_EXISTING, 0), win::INVALID_HANDLE_VALUE);
  EXPECT_EQ(win::CreateFileA("C:\\d", win::GENERIC_WRITE, 0, win::OPEN_EXISTING, win::FILE_FLAG_BACKUP_SEMANTICS),
            win::INVALID_HANDLE_VALUE);
  const win::HANDLE dir =
      win::CreateFileA("C:\\d", win::GENERIC_READ, 0, win::OPEN_EXISTING, win::FILE_FLAG_BACKUP_SEMANTICS);
  ASSERT_NE(dir, win::INVALID_HANDLE_VALUE);
  // A directory handle also accepts a flush.
  EXPECT_TRUE(win::FlushFileBuffers(dir));
  win::CloseHandle(dir);
}
