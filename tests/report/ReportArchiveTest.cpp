// What a report holds, judged by the 7z tool: the items chosen, nothing else,
// and an archive that tests good with the password 914.
#include <mutex>

#include "report/ErrReportThread.h"
#include "tests/report/ReportTestSupport.h"

namespace report_test {
namespace {

using Files = std::multiset<std::string>;

TEST_F(ReportTest, FullReportWithNothingTickedGathersEveryItemThatExists) {
  MakeStation();
  TReportRun run = RunReport({{"rbAll", "1"}});
  EXPECT_EQ(run.Final(), Created());
  ASSERT_TRUE(ArchiveTestsGood(ArchiveHost()));
  TArchiveEntries e = ListArchive(ArchiveHost());
  // No registry here, so no Reestr.reg; the file lists only through their own
  // item; nothing from below the log directory.
  EXPECT_EQ(e.Files, (Files{"info.txt", "MIRSALDB.FDB", "RORADAD/RORADAD.FDB", "cnf.ini", "xmgsm.ini",
                            "cnfvisual.ini", "logfiles/a.log", "logfiles/FileList.txt"}));
  EXPECT_EQ(ExtractEntry(ArchiveHost(), "MIRSALDB.FDB"), std::string(100000, 'm'));
  EXPECT_EQ(e.Dirs.count("LogFiles"), 1u);
  EXPECT_GE(e.Dirs.count("RORADAD"), 1u);
  EXPECT_FALSE(drive.Exists("KORA/Office/ErrorReport"));
}

TEST_F(ReportTest, ManualReportWithNothingTickedHoldsOnlyTheDescription) {
  MakeStation();
  TReportRun run = RunReport({});
  EXPECT_EQ(run.Final(), Created());
  ASSERT_TRUE(ArchiveTestsGood(ArchiveHost()));
  TArchiveEntries e = ListArchive(ArchiveHost());
  EXPECT_EQ(e.Files, Files{"info.txt"});
  EXPECT_TRUE(e.Dirs.empty());
}

TEST_F(ReportTest, AttachedFileComesOnlyWhenTickedAndFound) {
  MakeStation();
  drive.WriteFile("x/photo.png", "PNG");
  drive.WriteFile("x/notes", "plain");
  drive.WriteFile("x.d/notes", "plain");
  drive.WriteFile("x.d/photo.png", "PNG");
  struct Case {
    bool full, ticked;
    std::string path;
    const char* entry;  // null: nothing attached
  } cases[] = {
      {false, true, "C:\\x\\photo.png", "AddictionData.png"},
      {true, true, "C:\\X\\PHOTO.PNG", "AddictionData.PNG"},
      {false, true, "C:\\x\\notes", "AddictionData"},
      // A dot in a directory's name is no extension, whichever separator.
      {false, true, "C:\\x.d\\notes", "AddictionData"},
      {false, true, drive.Host("x.d/notes"), "AddictionData"},
      {false, true, "C:/x.d/notes", "AddictionData"},
      {false, true, drive.Host("x.d/photo.png"), "AddictionData.png"},
      {false, true, "", nullptr},
      {true, true, "C:\\x\\missing.png", nullptr},
      {false, false, "C:\\x\\photo.png", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + (c.full ? " full" : " manual") + (c.ticked ? " ticked" : ""));
    std::vector<std::pair<const char*, AnsiString>> sets = {{"Edit1", win::Utf8ToAnsi(c.path)}};
    if (c.ticked) sets.push_back({"cbFile", "1"});
    if (c.full) sets.push_back({"rbAll", "1"});
    TReportRun run = RunReport(sets);
    EXPECT_EQ(run.Final(), Created());
    EXPECT_EQ(run.Messages.size(), 1u);  // no word about a missing attachment
    Files files = ListArchive(ArchiveHost()).Files;
    size_t attached = 0;
    for (const std::string& f : files) attached += f.rfind("AddictionData", 0) == 0;
    EXPECT_EQ(attached, c.entry ? 1u : 0u);
    if (c.entry) {
      EXPECT_EQ(files.count(c.entry), 1u);
    }
  }
}

TEST_F(ReportTest, FileListsComeOnlyWithTheirOwnItem) {
  MakeStation();
  drive.WriteFile("KORA/LogFiles/MyFILELISTing.log", "x");
  TReportRun logs = RunReport({{"cbLog", "1"}});
  EXPECT_EQ(logs.Final(), Created());
  EXPECT_EQ(ListArchive(ArchiveHost()).Files, (Files{"info.txt", "logfiles/a.log"}));

  // Without the logs the list still gets its directory and mask.
  TReportRun list = RunReport({{"cbFilList", "1"}});
  EXPECT_EQ(list.Final(), Created());
  TArchiveEntries e = ListArchive(ArchiveHost());
  EXPECT_EQ(e.Files, (Files{"info.txt", "logfiles/FileList.txt"}));
  EXPECT_TRUE(ArchiveTestsGood(ArchiveHost()));
}

TEST_F(ReportTest, GoodsDatabaseWithoutSourceLeavesAnEmptyDirectory) {
  MakeStation();
  RunCommand("rm " + Quote(drive.Host("KORA/DB/RORADAD/RORADAD.FDB")));
  TReportRun run = RunReport({{"cbDBTov", "1"}});
  EXPECT_EQ(run.Final(), Created());
  TArchiveEntries e = ListArchive(ArchiveHost());
  EXPECT_EQ(e.Files, Files{"info.txt"});
  EXPECT_GE(e.Dirs.count("RORADAD"), 1u);
  for (const std::string& d : e.Dirs) EXPECT_EQ(d, "RORADAD");
}

TEST_F(ReportTest, LeftoverStagingGoesFirstAndTheStagingIsGoneAfter) {
  MakeStation();
  drive.WriteFile("KORA/Office/ErrorReport/stale.txt", "from a crashed run");
  drive.WriteFile("KORA/Office/ErrorReport/LogFiles/stale.log", "old");
  RunCommand("chmod a-w " + Quote(drive.Host("KORA/Office/ErrorReport/stale.txt")));
  TReportRun run = RunReport({{"rbManual", "1"}});
  EXPECT_EQ(run.Final(), Created());
  TArchiveEntries e = ListArchive(ArchiveHost());
  EXPECT_EQ(e.Files, Files{"info.txt"});
  EXPECT_TRUE(e.Dirs.empty());
  EXPECT_FALSE(drive.Exists("KORA/Office/ErrorReport"));
  EXPECT_TRUE(drive.Exists("KORA/Office"));
}

TEST_F(ReportTest, DescriptionIsTheMemosLinesInCp1251WithCrLf) {
  TReportRun run = RunReport({{"Memo1", A("Дата и время: 12.12 10:15\nОписание:\nТРК 3 не отпускает")}});
  EXPECT_EQ(run.Final(), Created());
  EXPECT_EQ(ExtractEntry(ArchiveHost(), "info.txt"),
            A("Дата и время: 12.12 10:15\r\nОписание:\r\nТРК 3 не отпускает\r\n"));

  // Untouched, the memo's four first lines.
  RunReport({});
  EXPECT_EQ(ExtractEntry(ArchiveHost(), "info.txt"), A("Дата и время:\r\nОписание:\r\n \r\n \r\n"));
}

TEST_F(ReportTest, AnExistingArchiveIsReplaced) {
  drive.WriteFile("out/report.7z", std::string(300000, 'x'));
  TReportRun run = RunReport({}, ArchiveWin());
  EXPECT_EQ(run.Final(), Created());
  EXPECT_TRUE(ArchiveTestsGood(ArchiveHost()));
  EXPECT_LT(testing_support::ReadHostFile(ArchiveHost()).size(), 10000u);
}

TEST_F(ReportTest, StagesArePublishedInOrderAndTheGaugeFollowsThem) {
  MakeStation();
  std::mutex lock;
  std::vector<int32_t> stages;
  report::ReportTestHooks().OnStage = [&](int32_t stage) {
    std::lock_guard<std::mutex> g(lock);
    stages.push_back(stage);
  };
  TReportRun run = RunReport({{"rbAll", "1"}});
  report::ReportTestHooks().OnStage = nullptr;
  EXPECT_EQ(run.Final(), Created());
  EXPECT_EQ(stages, (std::vector<int32_t>{0, 1, 12, 34, 35, 45, 55, 60, 65, 95, 100}));
  // Each gauge value is a published stage times ten plus the polls since it
  // began; the last poll sees stage 100 and the full bar.
  ASSERT_FALSE(run.Progress.empty());
  for (int value : run.Progress) {
    bool fits = false;
    for (int32_t s : stages) fits = fits || (value - s * 10 >= 1 && value - s * 10 <= 10) || value == 1000;
    EXPECT_TRUE(fits) << value;
  }
  EXPECT_EQ(run.Progress.back(), 1000);
}

}  // namespace
}  // namespace report_test

namespace report_test {
namespace {

// The archive spoilt between the library's writing and the check: the report
// is not called made, and the spoilt archive does not stay where the operator
// would look for the report (also where an older file stood before).
// Cut short, or one byte of packed data changed.
TEST_F(ReportTest, ADamagedArchiveIsNoReportAndGoes) {
  MakeStation();
  for (bool truncate : {true, false}) {
    SCOPED_TRACE(truncate ? "truncated" : "one byte changed");
    drive.WriteFile("out/report.7z", "an older report");
    report::ReportTestHooks().AfterAdd = [&](const AnsiString& archive) {
      std::string host = win::ToHostPath(archive);
      std::string bytes = testing_support::ReadHostFile(host);
      if (truncate) bytes.resize(bytes.size() / 2);
      else bytes[bytes.size() / 3] ^= 0x5A;
      for (const std::string& path : {host, drive.Host("damaged.7z")}) {
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
      }
    };
    TReportRun run = RunReport({{"rbAll", "1"}});
    report::ReportTestHooks().AfterAdd = nullptr;
    EXPECT_EQ(run.Final(), "Отчет не создан:\r\nархив отчета не прошел проверку");
    EXPECT_FALSE(ArchiveTestsGood(drive.Host("damaged.7z")));  // the 7z tool agrees
    EXPECT_FALSE(drive.Exists("out/report.7z"));
    EXPECT_FALSE(drive.Exists("KORA/Office/ErrorReport"));
  }
}

// What the worker asks of the library, as the 7z tool lists it: AES with the
// password, no solid block, and level 5 ("normal"), which alone gives a
// 32 MiB dictionary (2^25) to data larger than that (level 4 gives 2^24,
// level 6 and up 64 MiB, cut to the data's 48 MiB).
TEST_F(ReportTest, ArchiveIsEncryptedNotSolidAtTheNormalLevel) {
  MakeStation();
  ASSERT_EQ(RunCommand("head -c 34000000 /dev/zero > " + Quote(drive.Host("KORA/DB/MIRSALDB.FDB"))), 0);
  TReportRun run = RunReport({{"cbDB", "1"}});
  EXPECT_EQ(run.Final(), Created());
  EXPECT_TRUE(ArchiveTestsGood(ArchiveHost()));
  TArchiveEntries e = ListArchive(ArchiveHost());
  EXPECT_EQ(e.Files, (Files{"info.txt", "MIRSALDB.FDB"}));
  EXPECT_EQ(e.Solid, "-");
  EXPECT_EQ(e.Methods["MIRSALDB.FDB"], "LZMA2:25 7zAES:19");
  EXPECT_NE(e.Methods["info.txt"].find(" 7zAES"), std::string::npos) << e.Methods["info.txt"];
  EXPECT_TRUE(e.Plain.empty());
}

}  // namespace
}  // namespace report_test
