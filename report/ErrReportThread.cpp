#include "report/ErrReportThread.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/CodePages.h"
#include "platform/Files.h"
#include "platform/Find.h"
#include "platform/Paths.h"
#include "platform/System.h"
#include "report/Texts.h"
#include "rtl/StringList.h"
#include "sevenzip/ArchiveCheck.h"
#include "sevenzip/Library.h"
#include "sevenzip/SevenZipVCL.h"
#include "vcl/MessageBox.h"

namespace report {

namespace {

void Sleep(int Milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(Milliseconds)); }

AnsiString Staging(const char* Name) { return AnsiString(SStagingDir) + Name; }

// Where the walk down a path stands after each of its names, the path itself
// last, each in one spelling: the drive ("C:", or empty for the POSIX root)
// and the names below it, absolute, '/' read as '\', "." and ".." taken
// away, upper case (the drive matches names without regard to case).
std::vector<std::vector<AnsiString>> WayOf(const AnsiString& Path) {
  auto separator = [](char c) { return c == '\\' || c == '/'; };
  auto hasDrive = [](const AnsiString& p) { return p.size() >= 2 && p[1] == ':'; };
  const bool absolute = hasDrive(Path) || (!Path.empty() && separator(Path[0]));
  const AnsiString path = absolute ? Path : IncludeTrailingBackslash(win::GetCurrentDir()) + Path;
  std::vector<AnsiString> names{hasDrive(path) ? win::AnsiUpperCase(path.substr(0, 2)) : AnsiString()};
  std::vector<std::vector<AnsiString>> way;
  for (size_t pos = names[0].size(); pos < path.size();) {
    while (pos < path.size() && separator(path[pos])) ++pos;
    size_t end = pos;
    while (end < path.size() && !separator(path[end])) ++end;
    const AnsiString name = path.substr(pos, end - pos);
    pos = end;
    if (name.empty() || name == ".") continue;
    if (name != "..") names.push_back(win::AnsiUpperCase(name));
    else if (names.size() > 1) names.pop_back();  // nothing is above a root
    way.push_back(names);
  }
  if (way.empty()) way.push_back(names);
  return way;
}

// Whether the archive's path, in any spelling of its names, passes through
// the staging directory: the directory is removed after packing, and with it
// an archive inside and the way to one beyond.
bool InsideStaging(const AnsiString& Path) {
  const std::vector<AnsiString> staging = WayOf(SStagingDir).back();
  std::vector<std::vector<AnsiString>> way = WayOf(Path);
  way.pop_back();  // the archive itself
  return std::find(way.begin(), way.end(), staging) != way.end();
}

AnsiString ArchiveInStaging() { return AnsiString(SArchiveInStaging) + SStagingDir; }

// A reason in the operator's words, the system's own in brackets after it.
AnsiString Reason(const AnsiString& Words, const AnsiString& System) { return Words + "\r\n(" + System + ")"; }

AnsiString SystemFailure(win::DWORD Code) {
  const AnsiString system = win::SysErrorMessage(Code);
  switch (Code) {
    case win::ERROR_ACCESS_DENIED: return Reason(SNoAccess, system);
    case win::ERROR_DISK_FULL:
    case win::ERROR_HANDLE_DISK_FULL: return Reason(SDiskFull, system);
    case win::ERROR_PATH_NOT_FOUND: return Reason(SPathNotFound, system);
    case win::ERROR_FILE_NOT_FOUND: return Reason(SFileNotFound, system);
    default: return Reason(AnsiString(SSystemError) + std::to_string(Code), system);
  }
}

// The 7-Zip library could not be loaded or used (its binding's message).
AnsiString LibraryFailure(const std::exception& e) {
  if (AnsiString(e.what()) == sevenzip::kLibraryNotFound) return SLibraryNotFound;
  return Reason(SLibraryUnfit, e.what());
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
  // go with it. Any spelling of its path is refused here, before anything is
  // touched; a way there that no spelling shows (a link, another drive) is
  // caught before packing.
  if (InsideStaging(FArchiveName)) {
    FFailure = ArchiveInStaging();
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
  // "Created" is said only of the archive that was checked, still in its place.
  if (FCreated && !ArchiveInPlace()) {
    FCreated = false;
    FFailure = SArchiveMissing;
  }
  SetStage(100);
  Sleep(300);
}

// A leftover of an earlier run (even of a crashed one) goes first. A failure
// is raised with its reason in the operator's words.
void TErrReportThread::PrepareStaging() {
  win::ClearDir(SStagingDir);
  if (!win::ForceDirectories(SStagingDir)) throw Exception(SystemFailure(win::GetLastError()));
  TStringList lines;
  for (const AnsiString& line : FChoices.Lines) lines.Add(line);
  win::SetLastError(win::ERROR_SUCCESS);
  try {
    lines.SaveToFile(Staging("info.txt"));
  } catch (const Exception& e) {
    // The file stream keeps the system's reason where there is one.
    const win::DWORD code = win::GetLastError();
    throw Exception(code != win::ERROR_SUCCESS ? SystemFailure(code) : e.Message());
  }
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

// Only a regular file is attached: the copy refuses a pipe or a device (which
// would hold the report up for good) as it refuses a missing file.
void TErrReportThread::CopyAttachment() {
  if (!FChoices.File) return;
  const AnsiString& source = FChoices.FileName;
  if (source.empty() || !win::FileExists(source)) return;
  // The extension is the file's own: a path typed the POSIX way has '/'
  // between its names, and a dot in a directory's name is none.
  const AnsiString name = source.substr(source.find_last_of("\\/:") + 1);
  win::CopyFileA(source, Staging("AddictionData") + ExtractFileExt(name), false);
}

// Packs the staging directory and checks that the archive reads back; the
// report counts as made only then. An archive that failed either way does not
// stay where the operator would look for the report.
void TErrReportThread::Pack() {
  // Now that the staging directory and its sub-directories exist, whatever
  // way the archive's path reaches them is seen.
  if (win::PathIsWithin(FArchiveName, SStagingDir)) {
    FFailure = ArchiveInStaging();
    return;
  }
  std::unique_ptr<sevenzip::TSevenZip> zip;
  AnsiString message;
  // A pack that fails part way (a full disk) must not leave a half-written
  // archive; a file it never wrote to stays as it was.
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
      if (zip->LastOSError) FFailure = SystemFailure(zip->LastOSError);
      else if (!message.empty()) FFailure = Reason(SLibraryFailed, message);
      else FFailure = Reason(SLibraryFailed, Format("0x%08X", static_cast<unsigned>(result)));
      zip.reset();
      removeHalfWritten();
      return;
    }
  } catch (const std::exception& e) {
    // The library missing or unfit (no component then), or the archive file
    // not made (a silent abort with the system's error kept).
    if (!zip) FFailure = LibraryFailure(e);
    else if (zip->LastOSError) FFailure = SystemFailure(zip->LastOSError);
    else FFailure = Reason(SLibraryFailed, e.what());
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
      win::DeleteFileA(FArchiveName);
      return;
    }
  } catch (const std::exception& e) {
    FFailure = LibraryFailure(e);
    win::DeleteFileA(FArchiveName);
    return;
  }
  FCreated = win::GetFileLastWriteTime(FArchiveName, FChecked);
  if (!FCreated) FFailure = SArchiveMissing;
}

// The archive that was checked, by its last-write time, is at its path.
bool TErrReportThread::ArchiveInPlace() const {
  win::FILETIME now{};
  return win::FileExists(FArchiveName) && win::GetFileLastWriteTime(FArchiveName, now) &&
         now.dwLowDateTime == FChecked.dwLowDateTime && now.dwHighDateTime == FChecked.dwHighDateTime;
}

}  // namespace report
