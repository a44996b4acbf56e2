// A walk below a base keeps the directories of the last path open for the
// next one; what changed between two calls must be seen, with the errors a
// fresh walk gives.
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/BeneathWalk.h"
#include "platform/Files.h"
#include "platform/Handles.h"
#include "tests/support/TempDrive.h"

using testing_support::RunCommand;
using testing_support::TempDrive;

namespace {

// Creates Path through Walk and writes Text into it; the error when it cannot.
win::DWORD Put(win::TBeneathWalk& Walk, const char* Path, const std::string& Text) {
  win::HANDLE h = Walk.CreateFile(Path);
  if (h == win::INVALID_HANDLE_VALUE) return win::GetLastError();
  win::DWORD n = 0;
  win::WriteFile(h, Text.data(), static_cast<win::DWORD>(Text.size()), &n);
  win::CloseHandle(h);
  return 0;
}

TEST(BeneathWalk, AKeptDirectoryChangedBetweenTwoCallsIsWalkedAfresh) {
  // C:\base\a\b\x is made, then the change, then C:\base\a\b\y.
  const struct {
    const char* What;
    const char* Change;  // in the drive's root
    win::DWORD Error;    // for y; 0: made
    const char* Y;       // where y then stands, read through the host ("" when nowhere)
  } cases[] = {
      {"nothing", "true", 0, "base/a/b/y"},
      {"b replaced by a link to a directory outside", "rm -rf base/a/b && ln -s ../../out base/a/b",
       win::ERROR_CANT_RESOLVE_FILENAME, ""},
      {"a moved outside, a link in its place", "mv base/a out/a && ln -s ../out/a base/a",
       win::ERROR_CANT_RESOLVE_FILENAME, ""},
      {"a moved outside, nothing in its place", "mv base/a out/a", win::ERROR_PATH_NOT_FOUND, ""},
      {"b removed and made again", "rm -rf base/a/b && mkdir base/a/b", 0, "base/a/b/y"},
      {"a made again with another case", "rm -rf base/a && mkdir -p base/A/B", 0, "base/A/B/y"},
      {"the base removed and made again", "rm -rf base && mkdir -p base/a/b", 0, "base/a/b/y"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TempDrive drive;
    ASSERT_EQ(RunCommand("cd '" + drive.Root() + "' && mkdir -p base/a/b out"), 0);
    win::TBeneathWalk walk("C:\\base");
    ASSERT_EQ(Put(walk, "C:\\base\\a\\b\\x", "x"), 0u);
    ASSERT_EQ(RunCommand("cd '" + drive.Root() + "' && " + c.Change), 0);
    EXPECT_EQ(Put(walk, "C:\\base\\a\\b\\y", "y"), c.Error);
    std::string found;
    RunCommand("cd '" + drive.Root() + "' && find base out -name y -type f", &found);
    EXPECT_EQ(found, *c.Y ? std::string(c.Y) + "\n" : "");
  }
}

TEST(BeneathWalk, DirectoriesAndFilesAreFoundWithoutRegardToCase) {
  TempDrive drive;
  drive.WriteFile("base/Docs/Readme.TXT", "old");
  ASSERT_EQ(RunCommand("cd '" + drive.Host("base/Docs") + "' && ln -s none Dangling && ln -s .. Up"), 0);
  win::TBeneathWalk walk("C:\\base");
  const struct {
    const char* Path;
    bool Exists;
  } looks[] = {
      {"C:\\base\\docs\\README.txt", true},
      {"C:\\base\\DOCS\\readme.txt", true},
      {"C:\\base\\docs", false},  // a directory is no file
      {"C:\\base\\docs\\dangling", true},  // a link, wherever it points
      {"C:\\base\\docs\\up", true},
      {"C:\\base\\docs\\new.txt", false},
      {"C:\\base\\missing\\readme.txt", false},
  };
  for (const auto& l : looks) EXPECT_EQ(walk.FileOrLinkExists(l.Path), l.Exists) << l.Path;
  EXPECT_TRUE(walk.ForceDirectories("C:\\base\\DOCS\\Sub"));
  EXPECT_EQ(Put(walk, "C:\\base\\docs\\README.txt", "new"), 0u);
  EXPECT_EQ(Put(walk, "C:\\base\\docs\\sub\\n.txt", "n"), 0u);
  EXPECT_EQ(Put(walk, "C:\\base\\docs\\SUB\\N.TXT", "N"), 0u);  // the file just made
  std::string listing;
  RunCommand("cd '" + drive.Host("base") + "' && find . -type f | sort", &listing);
  EXPECT_EQ(listing, "./Docs/Readme.TXT\n./Docs/Sub/n.txt\n");
  EXPECT_EQ(drive.ReadFile("base/Docs/Readme.TXT"), "new");
  EXPECT_EQ(drive.ReadFile("base/Docs/Sub/n.txt"), "N");
}

TEST(BeneathWalk, ANameAnotherProgramMadeInTheTickOfOurCreateIsFound) {
  // The directory's tick is not over (its time set ahead of the clock, so
  // that a slow run shows the same): what is read of its names is not
  // trusted, and our own create must not make it so. Another program then
  // adds a name within the tick of our create (the time set back to show it).
  TempDrive drive;
  drive.WriteFile("base/fresh/x", "");
  struct stat made;
  ASSERT_EQ(stat(drive.Host("base/fresh").c_str(), &made), 0);
  const struct timespec ahead[2] = {{0, UTIME_OMIT}, {made.st_mtim.tv_sec + 3600, 5}};
  ASSERT_EQ(utimensat(AT_FDCWD, drive.Host("base/fresh").c_str(), ahead, 0), 0);
  win::TBeneathWalk walk("C:\\base");
  EXPECT_FALSE(walk.FileOrLinkExists("C:\\base\\fresh\\first.txt"));  // reads fresh's names
  EXPECT_EQ(Put(walk, "C:\\base\\fresh\\a.txt", "a"), 0u);
  struct stat d;
  ASSERT_EQ(stat(drive.Host("base/fresh").c_str(), &d), 0);
  drive.WriteFile("base/fresh/Other.txt", "theirs");
  const struct timespec sameTick[2] = {{0, UTIME_OMIT}, d.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, drive.Host("base/fresh").c_str(), sameTick, 0), 0);
  EXPECT_TRUE(walk.FileOrLinkExists("C:\\base\\fresh\\OTHER.TXT", true));
  EXPECT_EQ(Put(walk, "C:\\base\\fresh\\OTHER.TXT", "ours"), 0u);
  std::string listing;
  RunCommand("cd '" + drive.Host("base/fresh") + "' && ls", &listing);
  EXPECT_EQ(listing, "Other.txt\na.txt\nx\n");  // no second file in another case
  EXPECT_EQ(drive.ReadFile("base/fresh/Other.txt"), "ours");
}

TEST(BeneathWalk, ABaseRemovedAndMadeAgainIsLookedAtAnew) {
  TempDrive drive;
  drive.WriteFile("base/x", "x");
  win::TBeneathWalk walk("C:\\base");
  EXPECT_TRUE(walk.FileOrLinkExists("C:\\base\\x"));
  EXPECT_FALSE(walk.FileOrLinkExists("C:\\base\\y"));
  ASSERT_EQ(RunCommand("cd '" + drive.Root() + "' && rm -rf base && mkdir base && printf old > base/y"), 0);
  EXPECT_FALSE(walk.FileOrLinkExists("C:\\base\\x"));
  EXPECT_TRUE(walk.FileOrLinkExists("C:\\base\\y"));
  EXPECT_EQ(Put(walk, "C:\\base\\y", "new"), 0u);
  EXPECT_EQ(drive.ReadFile("base/y"), "new");
}

TEST(BeneathWalk, AFileNamedAsTheDirectoryLastMadeIsNotMadeInsideIt) {
  TempDrive drive;
  win::TBeneathWalk walk("C:\\base");
  drive.WriteFile("base/keep", "");
  EXPECT_TRUE(walk.ForceDirectories("C:\\base\\a\\b"));
  EXPECT_EQ(Put(walk, "C:\\base\\a\\b", "x"), win::ERROR_ACCESS_DENIED);  // b is a directory
  EXPECT_FALSE(walk.FileOrLinkExists("C:\\base\\a\\b"));
  EXPECT_EQ(Put(walk, "C:\\base\\a\\c", "c"), 0u);
  std::string listing;
  RunCommand("cd '" + drive.Host("base") + "' && find . | sort", &listing);
  EXPECT_EQ(listing, ".\n./a\n./a/b\n./a/c\n./keep\n");
}

TEST(BeneathWalk, AnUnnamedFileIsNamedWholeOnlyWhereNothingStands) {
  // Each file is made without a name on C:\base and named C:\base\PATH.
  const struct {
    const char* Path;
    win::DWORD Error;   // 0: named
    const char* Found;  // HOSTPATH:TEXT, the file's text afterwards ("" when it is none)
  } cases[] = {
      {"C:\\base\\a\\new.txt", 0, "base/a/new.txt:made"},
      {"C:\\base\\A\\NEW.TXT", win::ERROR_FILE_EXISTS, "base/a/new.txt:made"},  // the one just named
      {"C:\\base\\a\\Old.txt", win::ERROR_FILE_EXISTS, "base/a/old.txt:old"},   // another case
      {"C:\\base\\a\\dangling", win::ERROR_FILE_EXISTS, "base/a/dangling:"},    // a link, wherever it points
      {"C:\\base\\a\\sub", win::ERROR_FILE_EXISTS, "base/a/sub:"},              // a directory
      {"C:\\base\\out\\x.txt", win::ERROR_CANT_RESOLVE_FILENAME, "outside/x.txt:"},  // a link on the way
      {"C:\\base\\a\\..\\..\\x.txt", win::ERROR_ACCESS_DENIED, "x.txt:"},
  };
  TempDrive drive;
  drive.WriteFile("base/a/old.txt", "old");
  ASSERT_EQ(RunCommand("cd '" + drive.Root() + "' && mkdir -p base/a/sub outside && ln -s none base/a/dangling && "
                       "ln -s ../outside base/out"),
            0);
  win::TUnnamedFiles files;
  ASSERT_TRUE(files.Open("C:\\base"));
  win::TBeneathWalk walk("C:\\base");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Path);
    const win::HANDLE file = files.Create();
    ASSERT_NE(file, win::INVALID_HANDLE_VALUE);
    win::DWORD n = 0;
    ASSERT_TRUE(win::WriteFile(file, "made", 4, &n));
    const bool named = walk.LinkFile(c.Path, file);
    EXPECT_EQ(named ? 0 : win::GetLastError(), c.Error);
    win::CloseHandle(file);
    const std::string found(c.Found), path = found.substr(0, found.find(':'));
    struct stat st;
    const bool isFile = lstat(drive.Host(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
    EXPECT_EQ(isFile ? drive.ReadFile(path) : "", found.substr(found.find(':') + 1));
  }
  // The walk's memory of names knows the file it named.
  EXPECT_TRUE(walk.FileOrLinkExists("C:\\base\\a\\NEW.txt", true));
  std::string listing;
  RunCommand("cd '" + drive.Root() + "' && find . -type f | sort", &listing);
  EXPECT_EQ(listing, "./base/a/new.txt\n./base/a/old.txt\n");  // nothing left outside or unnamed
}

}  // namespace
