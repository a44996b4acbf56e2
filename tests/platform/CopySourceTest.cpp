// What a copy takes as its source (only a regular file, and it never waits
// on one), and where a path lands against a directory whatever its spelling.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/Files.h"
#include "platform/Paths.h"
#include "tests/support/TempDrive.h"

using testing_support::TempDrive;

namespace {

// A copy that opens a pipe without a writer waits in the open for good. This
// opens the writing end if the copy has not come back in time (the open then
// goes through, and the copy ends with the pipe empty), so such a copy fails
// its case instead of holding the suite.
class TPipeWatch {
 public:
  explicit TPipeWatch(std::string hostPipe)
      : FPipe(std::move(hostPipe)), FThread([this] {
          const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
          while (!FDone && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
          if (FDone) return;
          const int fd = open(FPipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
          if (fd >= 0) close(fd);
        }) {}
  ~TPipeWatch() {
    FDone = true;
    FThread.join();
  }

 private:
  std::string FPipe;
  std::atomic<bool> FDone{false};
  std::thread FThread;
};

}  // namespace

TEST(CopySource, OnlyARegularFileIsCopied) {
  TempDrive drive;
  drive.WriteFile("file.txt", "data");
  drive.WriteFile("dir/.keep", "");
  ASSERT_EQ(mkfifo(drive.Host("pipe").c_str(), 0644), 0);
  ASSERT_EQ(symlink("file.txt", drive.Host("link").c_str()), 0);
  ASSERT_EQ(symlink("/dev/null", drive.Host("devlink").c_str()), 0);
  struct Case {
    const char* what;
    const char* source;
    win::DWORD error;  // ERROR_SUCCESS: copied
  } cases[] = {
      {"a regular file", "C:\\file.txt", win::ERROR_SUCCESS},
      {"a pipe without a writer", "C:\\pipe", win::ERROR_ACCESS_DENIED},
      {"a device", "\\dev\\null", win::ERROR_ACCESS_DENIED},
      {"a directory", "C:\\dir", win::ERROR_ACCESS_DENIED},
      {"a link to a file", "C:\\link", win::ERROR_CANT_RESOLVE_FILENAME},
      {"a link to a device", "C:\\devlink", win::ERROR_CANT_RESOLVE_FILENAME},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool copied;
    {
      TPipeWatch watch(drive.Host("pipe"));
      copied = win::CopyFileA(c.source, "C:\\copy", false);
    }
    const win::DWORD error = win::GetLastError();
    EXPECT_EQ(copied, c.error == win::ERROR_SUCCESS);
    if (copied) {
      EXPECT_EQ(drive.ReadFile("copy"), "data");
      unlink(drive.Host("copy").c_str());
    } else {
      EXPECT_EQ(error, c.error);
      EXPECT_FALSE(drive.Exists("copy"));  // nothing made of it
    }
  }
  // A move across file systems copies: a pipe is not moved that way either,
  // and stays where it was.
  char shm[] = "/dev/shm/station-copysource-XXXXXX";
  ASSERT_NE(mkdtemp(shm), nullptr);
  setenv("STATION_DRIVE_D", shm, 1);
  {
    TPipeWatch watch(drive.Host("pipe"));
    EXPECT_FALSE(win::MoveFileExA("C:\\pipe", "D:\\pipe", win::MOVEFILE_COPY_ALLOWED));
  }
  unsetenv("STATION_DRIVE_D");
  struct stat st;
  EXPECT_EQ(lstat(drive.Host("pipe").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_NE(lstat((std::string(shm) + "/pipe").c_str(), &st), 0);
  testing_support::RunCommand("rm -rf '" + std::string(shm) + "'");
}

TEST(PathIsWithin, EverySpellingOfAPlaceIsCaught) {
  TempDrive drive;
  drive.WriteFile("KORA/Office/ErrorReport/LogFiles/a.log", "");
  drive.WriteFile("KORA/Office/ErrorReport.old/.keep", "");
  ASSERT_EQ(symlink("KORA/Office", drive.Host("office").c_str()), 0);
  ASSERT_EQ(symlink("Office/ErrorReport", drive.Host("KORA/staging").c_str()), 0);
  setenv("STATION_DRIVE_D", drive.Host("KORA").c_str(), 1);
  const std::string hostForm = win::ToWindowsPath(drive.Host("KORA/Office/ErrorReport/r.7z"));
  struct Case {
    std::string path;
    bool within;
  } cases[] = {
      {"C:\\KORA\\Office\\ErrorReport\\r.7z", true},
      {"C:\\kora\\OFFICE\\errorreport\\r.7z", true},
      {"C:\\KORA\\Office\\.\\ErrorReport\\r.7z", true},
      {"C:/KORA/Office/ErrorReport/r.7z", true},
      {"C:\\KORA\\Office\\ErrorReport\\LogFiles\\r.7z", true},
      {"C:\\KORA\\Office\\ErrorReport\\new\\deeper\\r.7z", true},  // judged by ErrorReport, the deepest that exists
      {"C:\\office\\ErrorReport\\r.7z", true},
      {"C:\\KORA\\staging\\r.7z", true},
      {"D:\\Office\\ErrorReport\\r.7z", true},
      {hostForm, true},
      {"C:\\KORA\\Office\\ErrorReport\\LogFiles\\..\\r.7z", true},
      {"C:\\KORA\\Office\\ErrorReport\\..\\r.7z", false},
      {"C:\\KORA\\Office\\ErrorReport.old\\r.7z", false},
      {"C:\\KORA\\Office\\r.7z", false},
      {"C:\\KORA\\Office\\ErrorReport", false},  // the directory itself is in Office
      {"C:\\r.7z", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(win::PathIsWithin(c.path, "C:\\KORA\\Office\\ErrorReport\\"), c.within) << c.path;
  EXPECT_FALSE(win::PathIsWithin("C:\\KORA\\Office\\r.7z", "C:\\KORA\\Missing\\"));
  EXPECT_TRUE(win::PathIsWithin("C:\\KORA\\Office\\r.7z", "C:\\"));
  unsetenv("STATION_DRIVE_D");
}
