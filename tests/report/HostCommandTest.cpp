// station-host error-report: the whole road from the command line, through
// the real UpDate.so, its menu item and dialog, to an archive the 7z tool
// accepts; the exit status says whether the report was made.
#include "tests/report/ReportTestSupport.h"

namespace report_test {
namespace {

using testing_support::BinDir;

int Host(const std::string& args, std::string* out) {
  return RunCommand(BinDir() + "/station-host " + args + " 2>&1", out);
}

TEST_F(ReportTest, HostMakesAFullReportAndSaysWhereItIs) {
  MakeStation();
  drive.WriteFile("out/.keep", "");
  std::string out;
  ASSERT_EQ(Host("error-report --full --out " + Quote(ArchiveHost()), &out), 0) << out;
  EXPECT_NE(out.find("progress 1000\n"), std::string::npos) << out;
  // Typed as given: a POSIX path is taken from the root.
  std::string path = win::AnsiToUtf8(win::ToWindowsPath(ArchiveHost()));
  EXPECT_NE(out.find("Отчет создан и размещен по пути:\n" + path + "\n"), std::string::npos) << out;
  EXPECT_TRUE(ArchiveTestsGood(ArchiveHost()));
  EXPECT_EQ(ListArchive(ArchiveHost()).Files,
            (std::multiset<std::string>{"info.txt", "MIRSALDB.FDB", "RORADAD/RORADAD.FDB", "cnf.ini", "xmgsm.ini",
                                        "cnfvisual.ini", "logfiles/a.log", "logfiles/FileList.txt"}));
}

TEST_F(ReportTest, HostTicksItemsAttachesAndTypesTheDescription) {
  MakeStation();
  drive.WriteFile("photo.png", "PNG");
  drive.WriteFile("out/.keep", "");
  std::string out;
  ASSERT_EQ(Host("error-report --db --logs --registry --attach " + Quote(drive.Host("photo.png")) +
                     " --text \"$(printf 'ТРК 3 стоит\\nс 10:15')\" --out " + Quote(ArchiveHost()),
                 &out),
            0)
      << out;
  EXPECT_EQ(ListArchive(ArchiveHost()).Files,
            (std::multiset<std::string>{"info.txt", "MIRSALDB.FDB", "logfiles/a.log", "AddictionData.png"}));
  EXPECT_EQ(ExtractEntry(ArchiveHost(), "info.txt"),
            A("Дата и время:\r\nОписание:\r\n \r\n \r\nТРК 3 стоит\r\nс 10:15\r\n"));
}

TEST_F(ReportTest, HostSaysNoReportWasMadeWithoutTheLibrary) {
  MakeStation();
  drive.WriteFile("out/.keep", "");
  std::string out;
  EXPECT_EQ(Host("error-report --full --out " + Quote(ArchiveHost()), &out) , 0);
  TEnvVar noLibrary("SEVENZIP_LIB", "/nonexistent/7z.so");
  RunCommand("rm -f " + Quote(ArchiveHost()));
  EXPECT_EQ(Host("error-report --full --out " + Quote(ArchiveHost()), &out), 1) << out;
  EXPECT_NE(out.find("Отчет не создан:\nне найдена библиотека архиватора 7-Zip (7za.dll)\n"), std::string::npos) << out;
  EXPECT_FALSE(drive.Exists("out/report.7z"));
  EXPECT_FALSE(drive.Exists("KORA/Office/ErrorReport"));
}

TEST_F(ReportTest, HostRefusesBadUsage) {
  const char* cases[] = {
      "error-report",
      "error-report --full",
      "error-report --out",
      "error-report --out /tmp/x.7z --attach",
      "error-report --out /tmp/x.7z --text",
      "error-report --out /tmp/x.7z --everything",
      "--headless menu error-report --out /tmp/x.7z",
  };
  for (const char* args : cases) {
    std::string out;
    EXPECT_EQ(Host(args, &out), 2) << args;
    EXPECT_NE(out.find("usage:"), std::string::npos) << args;
  }
}

TEST_F(ReportTest, HostSaysNoReportWasMadeWhenTheDiskIsFull) {
  // Two station files of 150000 random bytes each: each copy into the
  // staging directory fits under the limit of 200000 bytes a file (RLIMIT_FSIZE,
  // SIGXFSZ ignored, so writes fail as on a full disk), the packed archive
  // that holds both does not.
  MakeStation();
  ASSERT_EQ(RunCommand("head -c 150000 /dev/urandom > " + Quote(drive.Host("KORA/DB/MIRSALDB.FDB")) +
                       " && head -c 150000 /dev/urandom > " + Quote(drive.Host("KORA/LogFiles/big.log"))),
            0);
  drive.WriteFile("out/.keep", "");
  std::string out;
  EXPECT_EQ(RunCommand("trap '' XFSZ; prlimit --fsize=200000 " + BinDir() + "/station-host error-report --full --out " +
                           Quote(ArchiveHost()) + " 2>&1",
                       &out),
            1)
      << out;
  EXPECT_NE(out.find("Отчет не создан:\nнедостаточно места на диске\n(There is not enough space on the disk)\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("Отчет создан"), std::string::npos) << out;
  EXPECT_FALSE(drive.Exists("KORA/Office/ErrorReport"));  // the staging directory is gone
  EXPECT_FALSE(drive.Exists("out/report.7z"));             // no half-written archive stays
}

TEST_F(ReportTest, HostSaysNoReportWasMadeWhenTheDescriptionCannotBeWritten) {
  // No byte may be written to any file (RLIMIT_FSIZE 0, SIGXFSZ ignored): the
  // staging directory is made, its description is not, and what was made of
  // the directory goes.
  MakeStation();
  drive.WriteFile("out/.keep", "");
  std::string out;
  EXPECT_EQ(RunCommand("trap '' XFSZ; prlimit --fsize=0 " + BinDir() + "/station-host error-report --full --out " +
                           Quote(ArchiveHost()) + " 2>&1",
                       &out),
            1)
      << out;
  EXPECT_NE(out.find("Отчет не создан:\nнедостаточно места на диске\n"), std::string::npos) << out;
  EXPECT_TRUE(drive.Exists("KORA/Office"));
  EXPECT_FALSE(drive.Exists("KORA/Office/ErrorReport"));
  EXPECT_FALSE(drive.Exists("out/report.7z"));
}

// Only regular files go into a report. A pipe among the logs or as the
// attachment would hold the worker (and the operator) for good, a device may
// never end, a link may lead anywhere: each is left out as a missing file
// is. Each run has a time limit, so a held worker fails the case instead of
// the suite, and a file-size limit, so an endless device cannot fill the disk.
TEST_F(ReportTest, HostLeavesOutPipesDevicesAndLinks) {
  MakeStation();
  drive.WriteFile("outside/secret.txt", "not for the report");
  drive.WriteFile("out/.keep", "");
  struct Case {
    const char* what;
    const char* plant;  // shell command run in C:\ before the report
    const char* args;
    std::multiset<std::string> files;
  } cases[] = {
      {"a pipe among the logs", "mkfifo KORA/LogFiles/pump.log", "--logs", {"info.txt", "logfiles/a.log"}},
      {"a link among the logs", "ln -s ../../outside/secret.txt KORA/LogFiles/link.log", "--logs",
       {"info.txt", "logfiles/a.log"}},
      {"a pipe attached", "mkfifo pipe.log", "--attach pipe.log", {"info.txt"}},
      {"a device attached", "true", "--attach /dev/null", {"info.txt"}},
      {"an endless device attached", "true", "--attach /dev/zero", {"info.txt"}},
      {"a link attached", "ln -s outside/secret.txt link.txt", "--attach link.txt", {"info.txt"}},
      {"a file attached", "true", "--attach outside/secret.txt", {"info.txt", "AddictionData.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(RunCommand("cd " + Quote(drive.Root()) + " && " + c.plant), 0);
    std::string out;
    EXPECT_EQ(RunCommand("trap '' XFSZ; cd " + Quote(drive.Root()) + " && timeout 60 prlimit --fsize=50000000 " +
                             BinDir() + "/station-host error-report " + c.args + " --out " +
                             Quote(ArchiveHost()) + " 2>&1",
                         &out),
              0)
        << out;
    EXPECT_NE(out.find("Отчет создан"), std::string::npos) << out;
    EXPECT_EQ(ListArchive(ArchiveHost()).Files, c.files);
    RunCommand("cd " + Quote(drive.Root()) +
               " && rm -f KORA/LogFiles/pump.log KORA/LogFiles/link.log pipe.log link.txt");
  }
}

}  // namespace
}  // namespace report_test
