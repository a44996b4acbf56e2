// No write goes through a symbolic link: every writer replaces or refuses a
// link in the file's own place, and the extraction's creation below a base
// directory refuses a linked directory on the way.
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include <gtest/gtest.h>

#include "platform/Files.h"
#include "platform/Handles.h"
#include "rtl/Streams.h"
#include "tests/support/TempDrive.h"

using testing_support::RunCommand;
using testing_support::TempDrive;

namespace {

// Uses lstat, so the link itself is examined rather than its target; a missing path gives false.
bool IsLink(const std::string& host) {
  struct stat st;
  return lstat(host.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// C:\dir\link -> ../outside/t, whose content is "keep".
void PlantLink(const TempDrive& drive) {
  // The target is written before the link is made, and the link is relative to dir, so dir/link
  // resolves to outside/t. A failed ASSERT here returns only from this helper.
  drive.WriteFile("outside/t", "keep");
  ASSERT_EQ(RunCommand("mkdir -p '" + drive.Host("dir") + "' && ln -s ../outside/t '" + drive.Host("dir/link") + "'"),
            0);
}

// Each case must report success, leave the target with "keep", and leave a plain file in the
// link's place that holds "new".
TEST(Links, WritersReplaceALinkInTheFilesPlaceAndNeverWriteThroughIt) {
  const struct {
    const char* What;
    std::function<bool()> Write;  // writes "new" to C:\dir\link
  } cases[] = {
      {"TFileStream fmCreate",
       [] {
         vcl::TFileStream f("C:\\dir\\link", vcl::fmCreate);
         return f.Write("new", 3) == 3;
       }},
      {"CreateFileA CREATE_ALWAYS",
       [] {
         win::HANDLE h = win::CreateFileA("C:\\dir\\link", win::GENERIC_WRITE, 0, win::CREATE_ALWAYS, 0);
         win::DWORD n = 0;
         const bool ok = h != win::INVALID_HANDLE_VALUE && win::WriteFile(h, "new", 3, &n);
         win::CloseHandle(h);
         return ok;
       }},
      {"CopyFileA", [] { return win::CopyFileA("C:\\new.txt", "C:\\dir\\link", false); }},
      {"CreateFileBeneath",
       [] {
         win::HANDLE h = win::CreateFileBeneath("C:\\dir", "C:\\dir\\link");
         win::DWORD n = 0;
         const bool ok = h != win::INVALID_HANDLE_VALUE && win::WriteFile(h, "new", 3, &n);
         win::CloseHandle(h);
         return ok;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    // A fresh drive for each case, so a link replaced by one case cannot hide a fault in the next.
    TempDrive drive;
    PlantLink(drive);
    // Only the CopyFileA case reads this file, as its source.
    drive.WriteFile("new.txt", "new");
    EXPECT_TRUE(c.Write());
    EXPECT_EQ(drive.ReadFile("outside/t"), "keep");
    EXPECT_FALSE(IsLink(drive.Host("dir/link")));
    EXPECT_EQ(drive.ReadFile("dir/link"), "new");
  }
}

// Opening an existing link for writing fails in both APIs, and CreateFileA reports
// ERROR_CANT_RESOLVE_FILENAME.
TEST(Links, OpeningALinkToChangeWhatIsThereIsRefused) {
  TempDrive drive;
  PlantLink(drive);
  EXPECT_THROW(vcl::TFileStream("C:\\dir\\link", vcl::fmOpenReadWrite), vcl::EFOpenError);
  EXPECT_EQ(win::CreateFileA("C:\\dir\\link", win::GENERIC_WRITE, 0, win::OPEN_EXISTING, 0),
            win::INVALID_HANDLE_VALUE);
  EXPECT_EQ(win::GetLastError(), win::ERROR_CANT_RESOLVE_FILENAME);
  // Attributes set by name are the link's own: the target keeps its mode.
  chmod(drive.Host("outside/t").c_str(), 0444);
  // The target is made read-only first, so any change made through the link would show as a mode
  // other than 0444.
  EXPECT_TRUE(win::SetFileAttributesA("C:\\dir\\link", win::FILE_ATTRIBUTE_NORMAL));
  EXPECT_TRUE(win::SetFilePermissions("C:\\dir\\link", 0666));
  struct stat st;
  ASSERT_EQ(stat(drive.Host("outside/t").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0444u);
  chmod(drive.Host("outside/t").c_str(), 0644);
  // Reading through a link stays as it was.
  vcl::TFileStream in("C:\\dir\\link", vcl::fmOpenRead);
  char buf[4] = {};
  // Reading through the link returns all four bytes of "keep".
  EXPECT_EQ(in.Read(buf, 4), 4);
  EXPECT_EQ(drive.ReadFile("outside/t"), "keep");
}

TEST(Links, BeneathABaseNoDirectoryOnTheWayMayBeALink) {
  TempDrive drive;
  drive.WriteFile("outside/keep", "keep");
  // base/Real is a real directory and base/sub is a link to the sibling outside, so a path through
  // sub would land outside the base.
  ASSERT_EQ(RunCommand("mkdir -p '" + drive.Host("base/Real") + "' && ln -s ../outside '" + drive.Host("base/sub") +
                       "'"),
            0);
  const struct {
    const char* Path;
    bool Directory;  // ForceDirectoriesBeneath, else CreateFileBeneath
    win::DWORD Error;  // 0: succeeds
  } cases[] = {
      {"C:\\base\\sub\\x.txt", false, win::ERROR_CANT_RESOLVE_FILENAME},
      {"C:\\base\\sub\\deeper", true, win::ERROR_CANT_RESOLVE_FILENAME},
      {"C:\\base\\real\\new\\x", true, 0},       // the existing Real, case-blind
      {"C:\\base\\REAL\\new\\x.txt", false, 0},
      {"C:\\base\\..\\outside\\y", false, win::ERROR_ACCESS_DENIED},  // above the base
      {"C:\\other\\y", true, win::ERROR_ACCESS_DENIED},              // not below it
      {"C:\\base\\missing\\y", false, win::ERROR_PATH_NOT_FOUND},   // files make no directories
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Path);
    bool ok;
    if (c.Directory) {
      ok = win::ForceDirectoriesBeneath("C:\\base", c.Path);
    } else {
      win::HANDLE h = win::CreateFileBeneath("C:\\base", c.Path);
      ok = h != win::INVALID_HANDLE_VALUE;
      if (ok) win::CloseHandle(h);
    }
    // A case succeeds exactly when its Error is 0, and a failure must leave that code in
    // GetLastError.
    EXPECT_EQ(ok, c.Error == 0);
    if (!ok) {
      EXPECT_EQ(win::GetLastError(), c.Error);
    }
  }
  // The order of the cases matters here. CreateFileBeneath makes no directories, so x.txt could
  // only be created in new because the case before it made Real/new through the lower-case name.
  EXPECT_TRUE(drive.Exists("base/Real/new/x.txt"));
  std::string outside;
  // The listing must hold nothing but the planted keep file. Anything created through sub, or by
  // the path that climbs above the base, would add lines.
  RunCommand("cd '" + drive.Host("outside") + "' && find . | sort", &outside);
  EXPECT_EQ(outside, ".\n./keep\n");
}

}  // namespace
