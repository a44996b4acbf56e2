// Where the archive goes: never into the staging directory, which is removed
// after packing, in whatever spelling its path reaches it; and "created" only
// with the checked archive at the path the message names.
#include "report/ErrReportThread.h"
#include "tests/report/ReportTestSupport.h"

namespace report_test {
namespace {

const char kInStaging[] = "Отчет не создан:\r\nархив отчета не может лежать в рабочей папке C:\\KORA\\Office\\ErrorReport\\";

TEST_F(ReportTest, AnArchivePathReachingTheStagingDirectoryIsRefused) {
  MakeStation();
  drive.WriteFile("KORA/Office/ErrorReport.old/.keep", "");
  ASSERT_EQ(RunCommand("ln -s KORA/Office " + Quote(drive.Host("office-link"))), 0);
  // Drive D: is the station's KORA directory seen from elsewhere.
  TEnvVar driveD("STATION_DRIVE_D", drive.Host("KORA").c_str());
  struct Case {
    const char* what;
    AnsiString archive;
    const char* made;  // where the archive lands (host path under C:), null: refused
  } cases[] = {
      {"other case", "C:\\kora\\office\\errorreport\\r.7z", nullptr},
      {"a dot", "C:\\KORA\\Office\\.\\ErrorReport\\r.7z", nullptr},
      {"down and up again", "C:\\KORA\\Office\\x\\..\\ErrorReport\\r.7z", nullptr},
      {"forward slashes", "C:/KORA/Office/ErrorReport/r.7z", nullptr},
      {"doubled separators", "C:\\KORA\\\\Office\\ErrorReport\\\\r.7z", nullptr},
      {"a sub-directory made by the report", "C:\\KORA\\Office\\ErrorReport\\LogFiles\\r.7z", nullptr},
      {"a link", "C:\\office-link\\ErrorReport\\r.7z", nullptr},
      {"a link in other case", "C:\\OFFICE-LINK\\errorreport\\r.7z", nullptr},
      {"another drive", "D:\\Office\\ErrorReport\\r.7z", nullptr},
      {"the host's own path", win::ToWindowsPath(drive.Host("KORA/Office/ErrorReport/r.7z")), nullptr},
      {"beside it", "C:\\KORA\\Office\\ErrorReport.old\\r.7z", "KORA/Office/ErrorReport.old/r.7z"},
      // The way through it goes with it.
      {"through it and up out", "C:\\KORA\\Office\\ErrorReport\\..\\r.7z", nullptr},
      {"through beside it and up", "C:\\KORA\\Office\\ErrorReport.old\\..\\r.7z", "KORA/Office/r.7z"},
      {"a link, not into it", "C:\\office-link\\r.7z", "KORA/Office/r.7z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TReportRun run = RunReport({{"cbLog", "1"}, {"cbDBTov", "1"}}, c.archive);
    if (c.made) {
      EXPECT_EQ(run.Final(), Created(c.archive));
      EXPECT_TRUE(ArchiveTestsGood(drive.Host(c.made)));
      RunCommand("rm -f " + Quote(drive.Host(c.made)));
    } else {
      EXPECT_EQ(run.Final(), kInStaging);
    }
    EXPECT_FALSE(drive.Exists("KORA/Office/ErrorReport"));
    EXPECT_FALSE(drive.Exists("KORA/Office/r.7z"));
  }
}

// The archive gone, or another file put in its place, after the check: the
// operator is not told it is there.
TEST_F(ReportTest, CreatedIsSaidOnlyOfTheCheckedArchiveInItsPlace) {
  MakeStation();
  for (bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "replaced" : "removed");
    report::ReportTestHooks().OnStage = [&](int32_t stage) {
      if (stage != 95) return;
      RunCommand("rm " + Quote(ArchiveHost()));
      if (replace) drive.WriteFile("out/report.7z", "another file");
    };
    TReportRun run = RunReport({});
    report::ReportTestHooks().OnStage = nullptr;
    EXPECT_EQ(run.Final(), "Отчет не создан:\r\nархив отчета не найден по указанному пути");
    EXPECT_FALSE(drive.Exists("KORA/Office/ErrorReport"));
  }
}

}  // namespace
}  // namespace report_test
