// "Установить обновление Мирсал из файла": extracts an update package, moves
// the files its manifest lists into the update directory and queues them for
// the updater program in MirsalUpdate.ini.
//
// Beyond the plain steps, guards keep the queue honest: a package with an
// entry that failed its password check or CRC, or whose directory had to be
// rebuilt from the local headers, is not installed at all (nothing moved or
// queued); one install changes the queue in a single replacement, after the
// files it names are on the disk, so a crash leaves it either as before or
// with all of the package's entries, whole; a queue that cannot be read is
// never replaced; and one install runs at a time.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/CodePages.h"
#include "platform/Files.h"
#include "platform/Handles.h"
#include "plugin/tmpClass.h"
#include "rtl/IniFiles.h"
#include "update/InstallLock.h"
#include "update/UpdateTexts.h"
#include "vcl/MessageBox.h"
#include "zip/VCLUnZip.h"

namespace plugin {

using namespace vcl;
using namespace update;

namespace {

const char kExeFiles[] = "ExeFiles";
const char kNone[] = "<none>";

// Every box of this command: no owner, empty caption, OK only, task-modal, topmost.
void Tell(const AnsiString& Text) {
  win::MessageBoxA(nullptr, Text.c_str(), "", win::MB_OK | win::MB_TASKMODAL | win::MB_TOPMOST);
}

// An entry's name for a line of a message: a stored name may hold anything,
// a line break included, and must not add lines of its own to the box.
AnsiString NameLine(const AnsiString& Name, const char* Why) {
  return win::EscapeControlChars(Name) + ": " + Why;
}

// What went wrong while extracting, one line per failed entry (none when
// every file entry was extracted whole); Damaged unless the only failures are
// files the operator chose not to replace.
struct TExtraction {
  std::vector<AnsiString> Failures;
  bool Damaged = false;
};

TExtraction ExtractPackage(const AnsiString& Package) {
  TExtraction result;
  std::vector<AnsiString>& failures = result.Failures;
  // No owner; freed also when UnZip raises.
  auto unzip = std::make_unique<kp::TVCLUnZip>(nullptr);
  unzip->SetZipName(Package);
  unzip->SetDestDir(SExtractDir);
  unzip->SetRootDir(SExtractDir);
  unzip->SetDoAll(true);
  unzip->SetPassword(SPackagePassword);
  unzip->SetDoProcessMessages(false);
  // Only these two: assigning OnBadPassword would change when an entry is retried.
  unzip->OnSkippingFile = [&result](TObject*, kp::TSkipReason Reason, const AnsiString& FName, int) {
    if (Reason != kp::srNoOverwrite) result.Damaged = true;
    result.Failures.push_back(NameLine(FName, Reason == kp::srNoOverwrite     ? SNotReplaced
                                              : Reason == kp::srFileOpenError ? SRefusedName
                                                                              : SBadPasswordOrData));
  };
  kp::TVCLUnZip* component = unzip.get();
  unzip->OnBadCRC = [&result, component](TObject*, int, int, int FileIndex) {
    const kp::TZipHeaderInfo& entry = component->Entry(FileIndex);
    result.Damaged = true;
    result.Failures.push_back(NameLine(entry.Directory() + entry.FileName(), SBadCrc));
  };
  const int extracted = unzip->UnZip();

  if (unzip->DirectoryRebuilt()) {
    result.Damaged = true;
    failures.insert(failures.begin(), SDirectoryRebuilt);
  }
  // Directory entries are neither extracted nor counted.
  int files = 0;
  for (int i = 0; i < unzip->EntryCount(); ++i)
    if (!unzip->Entry(i).FileName().empty()) ++files;
  if (extracted != files && failures.empty()) {
    result.Damaged = true;
    failures.push_back(SNotExtracted + IntToStr(files - extracted));
  }
  return result;
}

AnsiString ExtractionMessage(const TExtraction& Extraction) {
  AnsiString text = Extraction.Damaged ? SPackageDamaged : SReplaceDeclined;
  for (size_t i = 0; i < Extraction.Failures.size(); ++i) text += (i ? "\r\n" : "") + Extraction.Failures[i];
  return text;
}

// The indexes i, up to Last, of the keys "File" + i the manifest holds, in
// order: only these can name a file, so the walk visits them alone, however
// far Count reaches.
std::vector<int32_t> FileIndexes(const TMemIniFile& Manifest, int32_t Last) {
  TStringList keys;
  Manifest.ReadSection(kExeFiles, &keys);
  std::vector<int32_t> indexes;
  for (int k = 0; k < keys.Count(); ++k) {
    const AnsiString key = keys[k];
    // "File" and a decimal index without leading zeros, as the key is written.
    if (key.size() < 5 || key.size() > 14 || !win::AnsiSameText(key.substr(0, 4), "File")) continue;
    const AnsiString digits = key.substr(4);
    if (digits.size() > 1 && digits[0] == '0') continue;
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    const int64_t index = std::stoll(digits);
    if (index <= Last) indexes.push_back(static_cast<int32_t>(index));
  }
  std::sort(indexes.begin(), indexes.end());
  indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
  return indexes;
}

// The queue and the manifest are the installer's own: a package's file of
// either name would replace the queue, or be taken for the next manifest.
bool IsInstallersOwn(const AnsiString& Name) {
  return win::AnsiSameText(Name, SQueueName) || win::AnsiSameText(Name, SManifestName);
}

// A moved file's data, or a directory's entries, on the disk.
void FlushToDisk(const AnsiString& Path) {
  const win::HANDLE h = win::CreateFileA(Path, win::GENERIC_READ, win::FILE_SHARE_READ, win::OPEN_EXISTING,
                                         win::FILE_FLAG_BACKUP_SEMANTICS);
  const bool ok = h != win::INVALID_HANDLE_VALUE && win::FlushFileBuffers(h);
  const win::DWORD error = win::GetLastError();
  if (h != win::INVALID_HANDLE_VALUE) win::CloseHandle(h);
  if (!ok) throw Exception("Cannot write " + Path + " to the disk. " + win::SysErrorMessage(error));
}

// Moves entries 0 to Count - 2 into the update directory and queues each one
// moved in Queue, then writes the queue in one replacement. Returns a line for
// each entry left out because of its name.
std::vector<AnsiString> QueueFiles(const TMemIniFile& Manifest, int32_t Count, TIniFile& Queue) {
  win::ForceDirectories(SUpdateDir);
  std::vector<AnsiString> leftOut;
  std::vector<AnsiString> moved;
  for (const int32_t i : FileIndexes(Manifest, Count - 2)) {
    const AnsiString index = IntToStr(i);
    const AnsiString name = ExtractFileName(Manifest.ReadString(kExeFiles, "File" + index, ""));
    // The extraction is flat: a name that still holds a path never names an
    // extracted file, and must not reach outside the two directories.
    if (name.empty() || name == "." || name == ".." || name.find('/') != AnsiString::npos) continue;
    if (IsInstallersOwn(name)) {
      leftOut.push_back(NameLine(name, SReservedName));
      continue;
    }
    const AnsiString source = SExtractDir + name;
    if (!win::FileExists(source)) continue;
    const AnsiString target = AnsiString(SUpdateDir) + "\\" + name;
    if (!win::MoveFileExA(source, target, win::MOVEFILE_REPLACE_EXISTING | win::MOVEFILE_COPY_ALLOWED))
      continue;
    moved.push_back(target);
    Queue.WriteString("FILES", name, "");
    Queue.WriteString(name, "CDir", Manifest.ReadString(kExeFiles, "CDir" + index, kNone));
    Queue.WriteString(name, "SDir", Manifest.ReadString(kExeFiles, "SDir" + index, kNone));
    Queue.WriteString(name, "MDir", Manifest.ReadString(kExeFiles, "MDir" + index, kNone));
    Queue.WriteInteger(name, "Execute", Manifest.ReadInteger(kExeFiles, "Execute" + index, 0));
    Queue.WriteInteger(name, "Params", Manifest.ReadInteger(kExeFiles, "Params" + index, 0));
  }
  // The updater may run as soon as the queue names a file: after a power cut
  // it must find each one whole, not empty.
  for (const AnsiString& file : moved) FlushToDisk(file);
  FlushToDisk(SUpdateDir);
  Queue.EndUpdate();
  return leftOut;
}

// Removes what this install extracted, and a manifest left in the update
// directory by anyone. Results are not looked at.
void CleanUp() {
  win::DeleteFileA(SManifest);
  win::ClearDir(SExtractDir);
  win::DeleteFileA(SStrayManifest);
}

AnsiString FinalMessage(int32_t Count, const std::vector<AnsiString>& LeftOut) {
  const AnsiString files = IntToStr(int64_t{Count} - 1);
  AnsiString text = SUpdatedPrefix + files + (win::FileExists(SUpdater) ? SQueuedSuffix : SPlacedSuffix);
  for (const AnsiString& line : LeftOut) text += "\r\n" + line;
  return text;
}

// The install's steps, under the lock; the text of the final message.
AnsiString InstallPackage(const AnsiString& Package) {
  TInstallLock lock;
  if (!lock.Held()) return SInstallRunning;
  // A queue that cannot be read is not taken for empty: the install stops
  // here, before anything is extracted or moved. The entries are collected
  // and land in one replacement of the queue at the end, or not at all.
  TIniFile queue(SQueue);
  queue.BeginUpdate();
  win::ForceDirectories(SExtractDir);  // not emptied: what an earlier failed install left takes part

  const TExtraction extraction = ExtractPackage(Package);
  if (!extraction.Failures.empty()) {
    CleanUp();
    return ExtractionMessage(extraction);
  }

  int32_t count = 0;
  std::vector<AnsiString> leftOut;
  {
    const TMemIniFile manifest(SManifest);  // read once: a package may list thousands of files
    count = manifest.ReadInteger(kExeFiles, "Count", 0);
    if (count > 0 && manifest.ReadBool(kExeFiles, "Enabled", true)) leftOut = QueueFiles(manifest, count, queue);
  }
  CleanUp();
  return count > 0 ? FinalMessage(count, leftOut) : AnsiString(SNothingToInstall);
}

}  // namespace

void TtmpClass::UpdateItemClick(TObject*) {
  FOpenDialog->FileName.clear();
  if (!FOpenDialog->Execute() || FOpenDialog->FileName.empty()) return;
  AnsiString message;
  try {
    message = InstallPackage(FOpenDialog->FileName);
  } catch (const Exception& e) {
    // The clean-up is skipped: what was extracted stays for a look.
    message = SUpdateError + e.Message();
  }
  // Shown once the lock is let go: the box waits for the operator, another
  // install need not.
  Tell(message);
}

}  // namespace plugin
