#pragma once
// The error report's tests: a small station under a temporary drive C:, the
// report made as the operator makes it (menu command, dialog, save dialog),
// and the archive judged by the 7z tool.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/CodePages.h"
#include "platform/Paths.h"
#include "plugin/tmpClass.h"
#include "tests/support/TempDrive.h"
#include "vcl/Application.h"
#include "vcl/Operator.h"

namespace report_test {

using testing_support::RunCommand;
using vcl::AnsiString;

inline std::string Quote(const std::string& s) { return "'" + s + "'"; }
inline AnsiString A(const std::string& utf8) { return win::Utf8ToAnsi(utf8); }

// Sets (or, with null, removes) an environment variable for the scope.
class TEnvVar {
 public:
  TEnvVar(const char* name, const char* value) : FName(name) {
    if (const char* old = std::getenv(name)) FOld = old, FHadOld = true;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~TEnvVar() {
    if (FHadOld) setenv(FName.c_str(), FOld.c_str(), 1);
    else unsetenv(FName.c_str());
  }

 private:
  std::string FName, FOld;
  bool FHadOld = false;
};

// What `7z l -slt -p914` lists: stored paths of files and of directories
// (with '/' between the parts, as the tool writes them), and how the data
// is packed.
struct TArchiveEntries {
  std::multiset<std::string> Files, Dirs;
  std::string Solid;                            // the archive's "Solid" ("-" or "+")
  std::map<std::string, std::string> Methods;   // file -> "Method" (files with data)
  std::set<std::string> Plain;                  // files with data not listed as encrypted
};

inline TArchiveEntries ListArchive(const std::string& hostArchive) {
  std::string out;
  RunCommand("7z l -slt -p914 " + Quote(hostArchive) + " 2>&1", &out);
  TArchiveEntries entries;
  const size_t start = out.find("\n----------\n");
  if (start == std::string::npos) return entries;
  // One block of "Name = value" lines per entry, blank lines between; the
  // archive's own block comes before the dashes.
  auto value = [](const std::string& block, const std::string& name) {
    const size_t at = block.find("\n" + name + " = ");
    if (at == std::string::npos) return std::string();
    const size_t from = at + name.size() + 4;
    return block.substr(from, block.find('\n', from) - from);
  };
  entries.Solid = value(out.substr(0, start + 1), "Solid");
  for (size_t pos = start + 12; pos < out.size();) {
    size_t end = out.find("\n\n", pos);
    if (end == std::string::npos) end = out.size();
    std::string block(1, '\n');
    block.append(out, pos, end - pos).push_back('\n');
    pos = end + 2;
    const std::string path = value(block, "Path");
    if (path.empty()) continue;
    if (value(block, "Attributes").find('D') != std::string::npos) {
      entries.Dirs.insert(path);
      continue;
    }
    entries.Files.insert(path);
    if (value(block, "Size") == "0") continue;  // no data, nothing to encrypt
    entries.Methods[path] = value(block, "Method");
    if (value(block, "Encrypted") != "+") entries.Plain.insert(path);
  }
  return entries;
}

// The report's archive as the 7z tool judges it: every entry tests good with
// the password 914, a wrong password is refused, and the tool lists every
// file's data as encrypted (`7z t -p914` alone passes a plain archive too).
inline testing::AssertionResult ArchiveTestsGood(const std::string& hostArchive) {
  if (RunCommand("7z t -p914 " + Quote(hostArchive) + " >/dev/null 2>&1") != 0)
    return testing::AssertionFailure() << "7z t -p914 fails on " << hostArchive;
  if (RunCommand("7z t -p419 " + Quote(hostArchive) + " >/dev/null 2>&1") == 0)
    return testing::AssertionFailure() << "7z t takes a wrong password for " << hostArchive;
  const TArchiveEntries e = ListArchive(hostArchive);
  if (e.Methods.empty()) return testing::AssertionFailure() << "no file with data in " << hostArchive;
  if (!e.Plain.empty()) return testing::AssertionFailure() << *e.Plain.begin() << " is not encrypted";
  return testing::AssertionSuccess();
}

// One entry's bytes, as the 7z tool extracts them.
inline std::string ExtractEntry(const std::string& hostArchive, const std::string& entry) {
  std::string out;
  RunCommand("7z e -so -p914 " + Quote(hostArchive) + " " + Quote(entry) + " 2>/dev/null", &out);
  return out;
}

// What the operator saw of one use of the report command.
struct TReportRun {
  std::vector<AnsiString> Messages;  // every message box, in order (CP1251)
  std::vector<int> Progress;         // the gauge's values
  int SaveDialogs = 0;

  // The last message: the report's outcome.
  std::string Final() const { return Messages.empty() ? "" : win::AnsiToUtf8(Messages.back()); }
};

class ReportTest : public ::testing::Test {
 protected:
  void SetUp() override { op->Reset(); }
  void TearDown() override { op->Reset(); }

  // The station's files a full report takes, and some it must leave out.
  void MakeStation() {
    drive.WriteFile("KORA/DB/MIRSALDB.FDB", std::string(100000, 'm'));
    drive.WriteFile("KORA/DB/RORADAD/RORADAD.FDB", "goods");
    drive.WriteFile("WINDOWS/cnf.ini", "[cnf]\r\n");
    drive.WriteFile("WINDOWS/xmgsm.ini", "[xmgsm]\r\n");
    drive.WriteFile("WINDOWS/cnfvisual.ini", "[visual]\r\n");
    drive.WriteFile("KORA/LogFiles/a.log", "pump 3 stopped\r\n");
    drive.WriteFile("KORA/LogFiles/FileList.txt", "C:\\KORA\\x.exe\r\n");
    drive.WriteFile("KORA/LogFiles/old_filelist.bak", "old");
    drive.WriteFile("KORA/LogFiles/sub/deep.log", "not taken: a sub-directory");
  }

  // The archive's place: host path and the Windows path the operator types.
  std::string ArchiveHost() const { return drive.Host("out/report.7z"); }
  AnsiString ArchiveWin() const { return "C:\\out\\report.7z"; }

  // Clicks the menu command with Sets queued for the dialog, answers the save
  // dialog with Archive and presses "Создать".
  TReportRun RunReport(const std::vector<std::pair<const char*, AnsiString>>& Sets, const AnsiString& Archive) {
    op->Reset();
    op->AnswerSave(Archive);
    for (const auto& [name, value] : Sets) op->SetControl(name, value);
    op->PressButton("BitBtn1");
    plugin::TtmpClass state;
    state.ReportItemClick(nullptr);
    TReportRun run;
    for (const vcl::TShown& s : op->Shown()) {
      if (s.Kind == vcl::TShownKind::skMessageBox) run.Messages.push_back(s.Text);
      if (s.Kind == vcl::TShownKind::skProgress) run.Progress.push_back(s.Result);
      if (s.Kind == vcl::TShownKind::skSaveDialog) ++run.SaveDialogs;
    }
    EXPECT_TRUE(op->UnusedAnswers().empty());
    return run;
  }
  TReportRun RunReport(const std::vector<std::pair<const char*, AnsiString>>& Sets) {
    drive.WriteFile("out/.keep", "");
    return RunReport(Sets, ArchiveWin());
  }

  std::string Created() const { return Created(ArchiveWin()); }
  static std::string Created(const AnsiString& Archive) {
    return "Отчет создан и размещен по пути:\r\n" + win::AnsiToUtf8(Archive);
  }

  testing_support::TempDrive drive;
  vcl::THeadlessOperator* op = vcl::Application->Operator();
};

}  // namespace report_test
