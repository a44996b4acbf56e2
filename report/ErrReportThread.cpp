#include "report/ErrReportThread.h"

#include <chrono>
#include <memory>
#include <thread>

#include "platform/CodePages.h"
#include "platform/Files.h"
#include "platform/Find.h"
#include "platform/Paths.h"
#include "platform/System.h"
#include "report/Texts.h"
#include "rtl/StringList.h"
#include "sevenzip/ArchiveCheck.h"
#include "sevenzip/SevenZipVCL.h"
#include "vcl/MessageBox.h"

namespace report {

namespace {

void Sleep(int Milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(Milliseconds)); }

AnsiString Staging(const char* Name) { return AnsiString(SStagingDir) + Name; }

bool InsideStaging(const AnsiString& Path) {
  const std::string staging = win::ToHostPath(SStagingDir);
  const std::string path = win::ToHostPath(Path);
  return path.size() > staging.size() && path.compare(0, staging.size(), staging) == 0 &&
         (staging.back() == '/' || path[staging.size()] == '/');
}

}  // namespace

TReportTestHooks& ReportTestHooks() {
  static TReportTestHooks hooks;
  return hooks;
}

TErrReportThread::TErrReportThread(bool CreateSuspended) : TThread(CreateSuspended) {}

TErrReportThread::~TErrReportThread() { WaitFor(); }

AnsiString TErrReportThread::GetWindowsDir() { return IncludeTrailingBackslash(win::GetWindowsDir()); }

void TErrReportThread::SetStage(int32_t Value) {
  FStage = Value;
  if (ReportTestHooks().OnStage) ReportTestHooks().OnStage(Value);
}

void TErrReportThread::Execute() {
  Sleep(200);
  FRunning = true;
  // Whatever happens, the dialog's polling loop ends.
  struct TRunningGuard {
    std::atomic<bool>& Running;
    ~TRunningGuard() { Running = false; }
  } guard{FRunning};

  SetStage(0);
  // The staging directory goes after packing: an archive put inside it would
  // go with it, after the operator was told where it is.
  if (InsideStaging(FArchiveName)) {
    FFailure = AnsiString(SArchiveInStaging) + SStagingDir;
    return;
  }
  try {
    PrepareStaging();
  } catch (const std::exception& e) {
    // Without a staging directory or description there is no report; what was
    // made of the directory goes.
    FFailure = e.what();
    win::ClearDir(SStagingDir);
    return;
  }

  SetStage(1);
  try {
    CopyMainDB();
  } catch (const Exception& e) {
    win::MessageBoxA(nullptr, e.Message().c_str(), "", win::MB_OK);
  }
  SetStage(12);
  try { CopyGoodsDB(); } catch (const std::exception&) {}
  SetStage(34);
  try { CopyConfig(); } catch (const std::exception&) {}
  SetStage(35);
  try { CopyLogs(); } catch (const std::exception&) {}
  SetStage(45);
  try { CopyFileList(); } catch (const std::exception&) {}
  SetStage(55);
  try { SaveRegistry(); } catch (const std::exception&) {}
  SetStage(60);
  try { CopyAttachment(); } catch (const std::exception&) {}

  SetStage(65);
  Pack();

  SetStage(95);
  win::ClearDir(SStagingDir);
  SetStage(100);
  Sleep(300);
}

// A leftover of an earlier run (even of a crashed one) goes first.
void TErrReportThread::PrepareStaging() {
  win::ClearDir(SStagingDir);
  if (!win::ForceDirectories(SStagingDir)) throw Exception(win::SysErrorMessage(win::GetLastError()));
  TStringList lines;
  for (const AnsiString& line : FChoices.Lines) lines.Add(line);
  lines.SaveToFile(Staging("info.txt"));
}

void TErrReportThread::CopyMainDB() {
  if (!FChoices.Takes(FChoices.DB)) return;
  win::CopyFileA(SMainDB, Staging("MIRSALDB.FDB"), false);
}

// The directory is made even without a source: it is packed empty then.
void TErrReportThread::CopyGoodsDB() {
  if (!FChoices.Takes(FChoices.DBTov)) return;
  win::ForceDirectories(Staging("RORADAD\\"));
  win::CopyFileA(SGoodsDB, Staging("RORADAD\\RORADAD.FDB"), false);
}

void TErrReportThread::CopyConfig() {
  if (!FChoices.Takes(FChoices.Config)) return;
  for (const char* name : {"cnf.ini", "xmgsm.ini", "cnfvisual.ini"})
    win::CopyFileA(GetWindowsDir() + name, Staging(name), false);
}

// Every file directly in the log directory except the file lists, which come
// only with their own item.
void TErrReportThread::CopyLogs() {
  if (!FChoices.Takes(FChoices.Log)) return;
  win::ForceDirectories(Staging("LogFiles\\"));
  win::TSearchRec f;
  if (win::FindFirst(AnsiString(SLogDir) + "*.*", win::faAnyFile, f) != 0) return;
  do {
    if (win::AnsiUpperCase(f.Name).find("FILELIST") != AnsiString::npos) continue;
    if (f.Attr & win::faDirectory) continue;
    win::CopyFileA(SLogDir + f.Name, Staging("LogFiles\\") + f.Name, false);
  } while (win::FindNext(f) == 0);
  win::FindClose(f);
}

void TErrReportThread::CopyFileList() {
  if (!FChoices.Takes(FChoices.FilList)) return;
  win::ForceDirectories(Staging("LogFiles\\"));
  win::CopyFileA(AnsiString(SLogDir) + "FileList.txt", Staging("LogFiles\\FileList.txt"), false);
}

// No registry here: the save is refused and the item stays out.
void TErrReportThread::SaveRegistry() {
  if (!FChoices.Takes(FChoices.Reestr)) return;
  win::RegSaveKey(SRegistryKey, Staging("Reestr.reg"));
}

void TErrReportThread::CopyAttachment() {
  if (!FChoices.File) return;
  const AnsiString& source = FChoices.FileName;
  if (source.empty() || !win::FileExists(source)) return;
  win::CopyFileA(source, Staging("AddictionData") + ExtractFileExt(source), false);
}

// Packs the staging directory and checks that the archive reads back; the
// report counts as made only then.
void TErrReportThread::Pack() {
  std::unique_ptr<sevenzip::TSevenZip> zip;
  AnsiString message;
  // A pack that fails part way (a full disk) must not leave a half-written
  // archive where the operator looks for the report; a file it never wrote to
  // stays as it was.
  win::FILETIME before{};
  const bool existed = win::GetFileLastWriteTime(FArchiveName, before);
  auto removeHalfWritten = [&] {
    win::FILETIME now{};
    if (!win::GetFileLastWriteTime(FArchiveName, now)) return;
    if (!existed || now.dwLowDateTime != before.dwLowDateTime || now.dwHighDateTime != before.dwHighDateTime)
      win::DeleteFileA(FArchiveName);
  };
  try {
    zip = std::make_unique<sevenzip::TSevenZip>(nullptr);
    zip->SZFileName = win::AnsiToWide(FArchiveName);
    zip->Password = win::AnsiToWide(SArchivePassword);
    zip->LZMACompressStrength = sevenzip::NORMAL;
    zip->SetVolumeSize(0);
    zip->AddRootDir = win::AnsiToWide(SStagingDir);
    zip->OnMessage = [&message](TObject*, int32_t, const AnsiString& Message, const WideString&) { message = Message; };
    zip->Files.Add(win::AnsiToWide(Staging("*.*")));
    if (win::DirExists(Staging("logfiles\\"))) zip->Files.Add(win::AnsiToWide(Staging("logfiles\\*.*")));
    if (win::DirExists(Staging("RORADAD\\"))) zip->Files.Add(win::AnsiToWide(Staging("RORADAD\\*.*")));
    int32_t result = zip->Add();
    if (result != 0) {
      if (!message.empty()) FFailure = message;
      else if (zip->LastOSError) FFailure = win::SysErrorMessage(zip->LastOSError);
      else FFailure = Format("7-Zip: 0x%08X", static_cast<unsigned>(result));
      zip.reset();
      removeHalfWritten();
      return;
    }
  } catch (const std::exception& e) {
    // The library missing (its load message), or the archive file not made
    // (a silent abort with the system's error kept).
    FFailure = zip && zip->LastOSError ? win::SysErrorMessage(zip->LastOSError) : AnsiString(e.what());
    zip.reset();
    removeHalfWritten();
    return;
  }
  zip.reset();

  if (ReportTestHooks().AfterAdd) ReportTestHooks().AfterAdd(FArchiveName);
  try {
    sevenzip::TSevenZipCheck check;
    if (!check.Check(win::AnsiToWide(FArchiveName), win::AnsiToWide(SArchivePassword))) {
      FFailure = SReportNotChecked;
      return;
    }
  } catch (const std::exception& e) {
    FFailure = e.what();
    return;
  }
  FCreated = true;
}

}  // namespace report
