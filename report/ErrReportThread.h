#pragma once
// TErrReportThread: makes one error report on its own thread. It gathers the
// chosen items into the staging directory C:\KORA\Office\ErrorReport\, packs
// it into a 7z archive with password "914", checks that the archive reads
// back, and removes the staging directory; the report counts as made only
// with the checked archive still at its path then. The dialog polls FRunning and
// FStage; once FRunning is false and the thread has been waited for, Created()
// and Failure() tell how it went. The worker reads only FChoices, the
// dialog's choices taken before the start, never a control.
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/WinTypes.h"
#include "rtl/Thread.h"

namespace report {

using namespace vcl;

class TForm1;

// The operator's choices, as the dialog showed them when "Создать" was pressed.
struct TReportChoices {
  bool All = false;     // rbAll: "Полный отчет"
  bool Manual = true;   // rbManual: "Ручной"
  bool DB = false, DBTov = false, Config = false, Log = false, FilList = false, Reestr = false;
  bool File = false;    // cbFile
  AnsiString FileName;  // Edit1
  std::vector<AnsiString> Lines;  // Memo1

  // An item with a manual check box is taken in a full report, or in a
  // manual one when ticked.
  bool Takes(bool Ticked) const { return All || (Manual && Ticked); }
};

class TErrReportThread : public TThread {
 public:
  explicit TErrReportThread(bool CreateSuspended);
  // Waits for Execute to end.
  ~TErrReportThread() override;

  TForm1* FForm = nullptr;  // the dialog that started it; not touched from the thread
  std::atomic<bool> FRunning{false};
  std::atomic<int32_t> FStage{0};
  AnsiString FArchiveName;
  TReportChoices FChoices;

  // After the end: whether the archive was written and checked, and if not why.
  bool Created() const { return FCreated; }
  const AnsiString& Failure() const { return FFailure; }

  // The Windows directory with a trailing "\".
  AnsiString GetWindowsDir();
  void SetStage(int32_t Value);

 protected:
  void Execute() override;

 private:
  void PrepareStaging();
  void CopyMainDB();
  void CopyGoodsDB();
  void CopyConfig();
  void CopyLogs();
  void CopyFileList();
  void SaveRegistry();
  void CopyAttachment();
  void Pack();
  bool ArchiveInPlace() const;

  bool FCreated = false;
  AnsiString FFailure;
  win::FILETIME FChecked{};  // the archive's last-write time when it was checked
};

// Seams for tests: every stage as it is published, and the archive right
// after the library wrote it and before it is checked.
struct TReportTestHooks {
  std::function<void(int32_t Stage)> OnStage;
  std::function<void(const AnsiString& ArchiveName)> AfterAdd;
};
TReportTestHooks& ReportTestHooks();

}  // namespace report
