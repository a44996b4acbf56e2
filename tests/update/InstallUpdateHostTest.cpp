// station-host install-update, end to end: the real host, the real plug-in,
// packages made by zip -P; and the same install killed at each of its writes
// in turn, which must leave the queue as it was or with all of its entries.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "tests/support/TempDrive.h"
#include "tests/update/UpdateTestSupport.h"

using testing_support::BinDir;
using testing_support::RunCommand;
using testing_support::TempDrive;
using update_test::HostRun;
using update_test::MakePackage;
using update_test::Quote;
using update_test::ReadQueue;
using update_test::RunHost;

namespace {

const char kQueue[] = "KORA/Update/MirsalUpdate.ini";
const char kOldQueue[] = "; kept\r\n[FILES]\r\nold.exe=\r\n[old.exe]\r\nCDir=C:\\KORA\r\n";

HostRun Host(const std::string& Arguments, const std::string& Env = "") { return RunHost(Arguments, Env); }

std::vector<std::pair<std::string, std::string>> TwoFiles() {
  return {{"a.exe", std::string(20000, 'a')},
          {"b.dll", "b"},
          {"FILES.ini",
           "[ExeFiles]\r\nCount=3\r\nFile0=a.exe\r\nExecute0=1\r\nFile1=b.dll\r\nParams1=$10\r\n"}};
}

TEST(InstallUpdateHost, PrintsTheFinalMessageAndTellsByItsStatus) {
  TempDrive drive;
  drive.WriteFile("KORA/MirsalUpdate.exe", "MZ");
  std::string good = MakePackage(drive, "good.Ov9", TwoFiles());
  std::string other = MakePackage(drive, "other.Ov9", TwoFiles(), "", "NotThePackagePassword");
  drive.WriteFile("packages/text.Ov9", "no archive");

  HostRun r = Host("install-update " + Quote(good));
  EXPECT_EQ(r.Status, 0);
  EXPECT_EQ(r.Out,
            "Выбранное обновление содержало 2 файлов и добавлено в очередь.\n\n"
            "Перезапустите Мирсал чтобы обновление вступило в силу!\n");
  EXPECT_EQ(drive.ReadFile("KORA/Update/b.dll"), "b");

  r = Host("install-update " + Quote(other));
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Out.rfind("Обновление не установлено: файл обновления поврежден", 0), 0u) << r.Out;

  r = Host("--flag 1 install-update " +
           Quote(drive.Host("packages/text.Ov9")));  // the AppBuilder form
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Out.rfind("Ошибка при обновлении: \n", 0), 0u) << r.Out;

  for (const char* bad : {"install-update", "--headless menu install-update x",
                          "install-update a install-update b", "install-update ''"})
    EXPECT_EQ(Host(bad).Status, 2) << bad;
  r = Host("--help");
  EXPECT_EQ(r.Status, 0);
  EXPECT_NE(r.Out.find("install-update PACKAGE"), std::string::npos);
}

TEST(InstallUpdateHost, KilledAtEachWriteLeavesTheQueueAsBeforeOrWhole) {
  TempDrive packages;
  const std::string package = MakePackage(packages, "kill.Ov9", TwoFiles());
  const std::string preload =
      "ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD=" + Quote(BinDir() + "/kill_at_write.so");
  auto prepare = [](const TempDrive& drive) {
    drive.WriteFile(kQueue, kOldQueue);
    drive.WriteFile("KORA/MirsalUpdate.exe", "MZ");
  };

  // One run to the end, counting the writes.
  std::string whole;
  long writes = 0;
  {
    TempDrive drive;
    prepare(drive);
    const std::string countFile = packages.Host("writes");
    ASSERT_EQ(Host("install-update " + Quote(package),
                   preload + " STATION_WRITE_COUNT_FILE=" + Quote(countFile))
                  .Status,
              0);
    writes = std::stol("0" + testing_support::ReadHostFile(countFile));
    whole = drive.ReadFile(kQueue);
    ASSERT_NE(whole, kOldQueue);
  }
  ASSERT_GT(writes, 5);

  std::set<std::string> seen;
  for (long n = 1; n <= writes; ++n) {
    SCOPED_TRACE("killed before write " + std::to_string(n) + " of " + std::to_string(writes));
    TempDrive drive;
    prepare(drive);
    HostRun r = Host("install-update " + Quote(package),
                     preload + " STATION_KILL_AT_WRITE=" + std::to_string(n));
    EXPECT_EQ(r.Status, 128 + 9);
    const std::string queue = drive.ReadFile(kQueue);
    EXPECT_TRUE(queue == kOldQueue || queue == whole) << queue;
    EXPECT_EQ(ReadQueue(drive.Host(kQueue)).rfind("[FILES]", 0), 0u);
    seen.insert(queue);
    // The operator installs again after the crash: everything lands.
    EXPECT_EQ(Host("install-update " + Quote(package)).Status, 0);
    EXPECT_EQ(drive.ReadFile(kQueue), whole);
  }
  EXPECT_EQ(seen.size(), 2u);  // some kills came before the queue changed, some after
}

TEST(InstallUpdateHost, FullDiskDuringExtractionFailsAndKeepsTheQueue) {
  // The package's a.exe (stored, 100000 random bytes) does not fit: the
  // process may not write files past 50000 bytes (RLIMIT_FSIZE, with SIGXFSZ
  // ignored so that the write fails as on a full disk). The queue is far
  // smaller than that.
  TempDrive drive;
  drive.WriteFile(kQueue, kOldQueue);
  drive.WriteFile("KORA/MirsalUpdate.exe", "MZ");
  std::string noise;
  for (int i = 0; i < 100000; ++i) noise += static_cast<char>((i * 2654435761u) >> 13);
  const std::string package = MakePackage(
      drive, "big.Ov9",
      {{"a.exe", noise}, {"FILES.ini", "[ExeFiles]\r\nCount=2\r\nFile0=a.exe\r\n"}}, "-0");
  HostRun r = Host("install-update " + Quote(package), "trap '' XFSZ; prlimit --fsize=50000");
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Out.rfind("Ошибка при обновлении: \n", 0), 0u) << r.Out;
  EXPECT_NE(r.Out.find("There is not enough space on the disk"), std::string::npos) << r.Out;
  EXPECT_FALSE(drive.Exists("KORA/Update/AUTO/a.exe"));  // no partial file stays
  EXPECT_FALSE(drive.Exists("KORA/Update/a.exe"));
  EXPECT_EQ(drive.ReadFile(kQueue), kOldQueue);
}

TEST(InstallUpdateHost, FilesReachTheDiskBeforeTheQueueNamesThem) {
  // strace records the install's system calls: each moved file, and the
  // update directory that now names it, must be synced before the rename that
  // puts the new queue in place, or a power cut could leave the updater a
  // queued file that is empty. The manifest is read once, however many keys
  // the install looks up in it.
  TempDrive drive;
  drive.WriteFile(kQueue, kOldQueue);
  const std::string package = MakePackage(drive, "sync.Ov9", TwoFiles());
  const std::string log = drive.Host("strace.log");
  ASSERT_EQ(Host("install-update " + Quote(package),
                 // LeakSanitizer cannot run under ptrace (a sanitized build).
                 "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" strace -f -y -qq -o " + Quote(log) +
                     " -e trace=open,openat,fsync,fdatasync,rename,renameat,renameat2")
                .Status,
            0);
  std::vector<std::string> calls;
  {
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) calls.push_back(line);
  }
  auto first = [&calls](const std::function<bool(const std::string&)>& is) {
    for (size_t i = 0; i < calls.size(); ++i)
      if (is(calls[i])) return static_cast<long>(i);
    return -1L;
  };
  auto has = [](const std::string& line, const std::string& part) {
    return line.find(part) != std::string::npos;
  };
  const long queueRename = first([&](const std::string& l) {
    return has(l, " rename") && has(l, "/KORA/Update/MirsalUpdate.ini\"") && has(l, "= 0");
  });
  ASSERT_GE(queueRename, 0) << "no rename of the queue in the trace";
  for (const char* synced : {"/KORA/Update/a.exe>", "/KORA/Update/b.dll>", "/KORA/Update>"}) {
    SCOPED_TRACE(synced);
    const long sync = first([&](const std::string& l) {
      return (has(l, " fsync(") || has(l, " fdatasync(")) && has(l, synced);
    });
    EXPECT_GE(sync, 0);
    EXPECT_LT(sync, queueRename);
  }
  long manifestReads = 0;
  for (const std::string& l : calls)
    if (has(l, "/KORA/Update/AUTO/FILES.ini\", O_RDONLY")) ++manifestReads;
  EXPECT_EQ(manifestReads, 1);
  EXPECT_EQ(ReadQueue(drive.Host(kQueue)).rfind("[FILES]\nold.exe=\na.exe=\nb.dll=\n", 0), 0u);
}

TEST(InstallUpdateHost, LoneHighFileKeyEndsWithLittleWork) {
  // Count at its largest and one key File2147483645: the install visits the
  // two keys there are, not every index up to it. The process is allowed a
  // few CPU seconds, more than a hundred times what the install needs.
  TempDrive drive;
  drive.WriteFile("KORA/MirsalUpdate.exe", "MZ");
  const std::string package = MakePackage(
      drive, "huge.Ov9",
      {{"a.exe", "a"},
       {"b.dll", "b"},
       {"FILES.ini", "[ExeFiles]\r\nCount=2147483647\r\nFile0=a.exe\r\nFile2147483645=b.dll\r\n"}});
  HostRun r = Host("install-update " + Quote(package), "prlimit --cpu=10");
  EXPECT_EQ(r.Status, 0);
  EXPECT_EQ(r.Out.rfind("Выбранное обновление содержало 2147483646 файлов и добавлено в очередь.", 0), 0u)
      << r.Out;
  EXPECT_EQ(drive.ReadFile("KORA/Update/b.dll"), "b");
}

TEST(InstallUpdateHost, InstallsAtOnceEitherQueueWholeOrAreRefused) {
  // Four station-host installs started together share C:\KORA\Update\AUTO\.
  // One that says "queued" has all of its files in place, whole, and in the
  // queue; any other was refused and changed nothing.
  const int kInstalls = 4;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TempDrive drive;
    drive.WriteFile("KORA/MirsalUpdate.exe", "MZ");
    auto bytes = [](int i, char c) { return std::string(300000 + 1000 * i, c); };
    std::string command;
    for (int i = 0; i < kInstalls; ++i) {
      const std::string n = std::to_string(i);
      const std::string package = MakePackage(
          drive, "p" + n + ".Ov9",
          {{"a" + n + ".exe", bytes(i, 'a')},
           {"b" + n + ".dll", bytes(i, 'b')},
           {"FILES.ini", "[ExeFiles]\r\nCount=3\r\nFile0=a" + n + ".exe\r\nFile1=b" + n + ".dll\r\n"}});
      command.append("(").append(Quote(BinDir() + "/station-host")).append(" install-update ");
      command.append(Quote(package)).append(" >").append(Quote(drive.Host("out" + n)));
      command.append(" 2>/dev/null; echo \"status=$?\" >>").append(Quote(drive.Host("out" + n))).append(") & ");
    }
    ASSERT_EQ(RunCommand(command + "wait"), 0);
    const std::string queue = ReadQueue(drive.Host(kQueue));
    int queued = 0;
    for (int i = 0; i < kInstalls; ++i) {
      const std::string n = std::to_string(i);
      SCOPED_TRACE("install " + n);
      const std::string out = drive.ReadFile("out" + n);
      if (out.rfind("Выбранное обновление содержало 2 файлов и добавлено в очередь.", 0) == 0) {
        ++queued;
        EXPECT_NE(out.find("status=0"), std::string::npos) << out;
        for (const std::string& name : {"a" + n + ".exe", "b" + n + ".dll"}) {
          EXPECT_EQ(drive.ReadFile("KORA/Update/" + name), bytes(i, name[0]));
          EXPECT_NE(queue.find("\n[" + name + "]\nCDir=<none>\nSDir=<none>\nMDir=<none>\nExecute=0\n"),
                    std::string::npos)
              << queue;
        }
      } else {
        EXPECT_EQ(out,
                  "Обновление не установлено: сейчас устанавливается другое обновление. Дождитесь "
                  "его окончания и повторите.\nstatus=1\n");
        EXPECT_FALSE(drive.Exists("KORA/Update/a" + n + ".exe"));
        EXPECT_EQ(queue.find("a" + n + ".exe"), std::string::npos);
      }
    }
    EXPECT_GE(queued, 1);
  }
}

}  // namespace
