// Where the archive goes: never into the staging directory, which is removed
// after packing, in whatever spelling its path reaches it; and "created" only
// with the checked archive at the path the message names.
#include <mutex>
#include <vector>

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
  // A spelling is refused at once, before anything is gathered; a way that
  // only the file system shows (a link, another drive) before packing.
  enum TOutcome { Spelling, Way, Made };
  struct Case {
    const char* what;
    AnsiString archive;
    TOutcome outcome;
    const char* made = nullptr;  // where the archive lands (host path under C:)
  } cases[] = {
      {"other case", "C:\\kora\\office\\errorreport\\r.7z", Spelling},
      {"a dot", "C:\\KORA\\Office\\.\\ErrorReport\\r.7z", Spelling},
      {"down and up again", "C:\\KORA\\Office\\x\\..\\ErrorReport\\r.7z", Spelling},
      {"forward slashes", "C:/KORA/Office/ErrorReport/r.7z", Spelling},
      {"doubled separators", "C:\\KORA\\\\Office\\ErrorReport\\\\r.7z", Spelling},
      {"a sub-directory made by the report", "C:\\KORA\\Office\\ErrorReport\\LogFiles\\r.7z", Spelling},
      // The way through it goes with it.
      {"through it and up out", "C:\\KORA\\Office\\ErrorReport\\..\\r.7z", Spelling},
      {"a link", "C:\\office-link\\ErrorReport\\r.7z", Way},
      {"a link in other case", "C:\\OFFICE-LINK\\errorreport\\r.7z", Way},
      {"another drive", "D:\\Office\\ErrorReport\\r.7z", Way},
      {"the host's own path", win::ToWindowsPath(drive.Host("KORA/Office/ErrorReport/r.7z")), Way},
      {"beside it", "C:\\KORA\\Office\\ErrorReport.old\\r.7z", Made, "KORA/Office/ErrorReport.old/r.7z"},
      {"through beside it and up", "C:\\KORA\\Office\\ErrorReport.old\\..\\r.7z", Made, "KORA/Office/r.7z"},
      {"a link, not into it", "C:\\office-link\\r.7z", Made, "KORA/Office/r.7z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::mutex lock;
    std::vector<int32_t> stages;
    report::ReportTestHooks().OnStage = [&](int32_t stage) {
      std::lock_guard<std::mutex> g(lock);
      stages.push_back(stage);
    };
    TReportRun run = RunReport({{"cbLog", "1"}, {"cbDBTov", "1"}}, c.archive);
    report::ReportTestHooks().OnStage = nullptr;
    if (c.outcome == Made) {
      EXPECT_EQ(run.Final(), Created(c.archive));
      EXPECT_TRUE(ArchiveTestsGood(drive.Host(c.made)));
      RunCommand("rm -f " + Quote(drive.Host(c.made)));
    } else {
      EXPECT_EQ(run.Final(), kInStaging);
      ASSERT_FALSE(stages.empty());
      EXPECT_EQ(stages.back(), c.outcome == Spelling ? 0 : 100);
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
