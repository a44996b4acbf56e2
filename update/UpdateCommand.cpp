// "Установить обновление Мирсал из файла": extracts an update package, moves
// the files its manifest lists into the update directory and queues them for
// the updater program in MirsalUpdate.ini.
//
// Beyond the plain steps, two guards keep the queue honest: a package with an
// entry that failed its password check or CRC, or whose directory had to be
// rebuilt from the local headers, is not installed at all (nothing moved or
// queued); and one install changes the queue in a single replacement, so a
// crash leaves it either as before or with all of the package's entries.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Files.h"
#include "plugin/tmpClass.h"
#include "rtl/IniFiles.h"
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

// What went wrong while extracting, one line per failed entry; empty when
// every file entry was extracted whole.
std::vector<AnsiString> ExtractPackage(const AnsiString& Package) {
  std::vector<AnsiString> failures;
  // No owner; freed also when UnZip raises.
  auto unzip = std::make_unique<kp::TVCLUnZip>(nullptr);
  unzip->SetZipName(Package);
  unzip->SetDestDir(SExtractDir);
  unzip->SetRootDir(SExtractDir);
  unzip->SetDoAll(true);
  unzip->SetPassword(SPackagePassword);
  unzip->SetDoProcessMessages(false);
  // Only these two: assigning OnBadPassword would change when an entry is retried.
  unzip->OnSkippingFile = [&failures](TObject*, kp::TSkipReason Reason, const AnsiString& FName,
                                      int) {
    failures.push_back(FName + ": " +
                       (Reason == kp::srNoOverwrite     ? SNotReplaced
                        : Reason == kp::srFileOpenError ? SRefusedName
                                                        : SBadPasswordOrData));
  };
  kp::TVCLUnZip* component = unzip.get();
  unzip->OnBadCRC = [&failures, component](TObject*, int, int, int FileIndex) {
    const kp::TZipHeaderInfo& entry = component->Entry(FileIndex);
    failures.push_back(entry.Directory() + entry.FileName() + ": " + SBadCrc);
  };
  const int extracted = unzip->UnZip();

  if (unzip->DirectoryRebuilt()) failures.insert(failures.begin(), SDirectoryRebuilt);
  // Directory entries are neither extracted nor counted.
  int files = 0;
  for (int i = 0; i < unzip->EntryCount(); ++i)
    if (!unzip->Entry(i).FileName().empty()) ++files;
  if (extracted != files && failures.empty())
    failures.push_back(SNotExtracted + IntToStr(files - extracted));
  return failures;
}

// The highest i with a key "File" + i in the manifest, or -1: entries above it
// have no file, so the walk need not go further whatever Count says.
int LastFileIndex(const TIniFile& Manifest) {
  TStringList keys;
  Manifest.ReadSection(kExeFiles, &keys);
  int last = -1;
  for (int k = 0; k < keys.Count(); ++k) {
    const AnsiString key = keys[k];
    if (key.size() < 5 || key.size() > 14) continue;
    AnsiString prefix = key.substr(0, 4);
    std::transform(prefix.begin(), prefix.end(), prefix.begin(), [](char c) { return c | 0x20; });
    const AnsiString digits = key.substr(4);
    if (prefix != "file" || (digits.size() > 1 && digits[0] == '0')) continue;
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    last =
        static_cast<int>(std::min<int64_t>(std::max<int64_t>(last, std::stoll(digits)), INT32_MAX));
  }
  return last;
}

// Moves entries 0 to Count - 2 into the update directory and queues each one
// moved, all in one replacement of the queue.
void QueueFiles(const TIniFile& Manifest, int32_t Count) {
  win::ForceDirectories(SUpdateDir);
  TIniFile queue(SQueue);
  queue.BeginUpdate();  // dropped unless EndUpdate is reached
  const int32_t last = std::min<int32_t>(Count - 2, LastFileIndex(Manifest));
  for (int32_t i = 0; i <= last; ++i) {
    const AnsiString index = IntToStr(i);
    const AnsiString name = ExtractFileName(Manifest.ReadString(kExeFiles, "File" + index, ""));
    // The extraction is flat: a name that still holds a path never names an
    // extracted file, and must not reach outside the two directories.
    if (name.empty() || name == "." || name == ".." || name.find('/') != AnsiString::npos) continue;
    const AnsiString source = SExtractDir + name;
    if (!win::FileExists(source)) continue;
    if (!win::MoveFileExA(source, AnsiString(SUpdateDir) + "\\" + name,
                          win::MOVEFILE_REPLACE_EXISTING | win::MOVEFILE_COPY_ALLOWED))
      continue;
    queue.WriteString("FILES", name, "");
    queue.WriteString(name, "CDir", Manifest.ReadString(kExeFiles, "CDir" + index, kNone));
    queue.WriteString(name, "SDir", Manifest.ReadString(kExeFiles, "SDir" + index, kNone));
    queue.WriteString(name, "MDir", Manifest.ReadString(kExeFiles, "MDir" + index, kNone));
    queue.WriteInteger(name, "Execute", Manifest.ReadInteger(kExeFiles, "Execute" + index, 0));
    queue.WriteInteger(name, "Params", Manifest.ReadInteger(kExeFiles, "Params" + index, 0));
  }
  queue.EndUpdate();
}

// Removes what this install extracted, and a manifest left in the update
// directory by anyone. Results are not looked at.
void CleanUp() {
  win::DeleteFileA(SManifest);
  win::ClearDir(SExtractDir);
  win::DeleteFileA(SStrayManifest);
}

AnsiString FinalMessage(int32_t Count) {
  const AnsiString files = IntToStr(int64_t{Count} - 1);
  return SUpdatedPrefix + files + (win::FileExists(SUpdater) ? SQueuedSuffix : SPlacedSuffix);
}

}  // namespace

void TtmpClass::UpdateItemClick(TObject*) {
  FOpenDialog->FileName.clear();
  if (!FOpenDialog->Execute() || FOpenDialog->FileName.empty()) return;
  try {
    win::ForceDirectories(
        SExtractDir);  // not emptied: what an earlier failed install left takes part

    const std::vector<AnsiString> failures = ExtractPackage(FOpenDialog->FileName);
    if (!failures.empty()) {
      CleanUp();
      AnsiString text = SPackageDamaged;
      for (size_t i = 0; i < failures.size(); ++i) text += (i ? "\r\n" : "") + failures[i];
      Tell(text);
      return;
    }

    int32_t count = 0;
    {
      TIniFile manifest(SManifest);
      count = manifest.ReadInteger(kExeFiles, "Count", 0);
      if (count > 0 && manifest.ReadBool(kExeFiles, "Enabled", true)) QueueFiles(manifest, count);
    }
    CleanUp();
    Tell(count > 0 ? FinalMessage(count) : AnsiString(SNothingToInstall));
  } catch (const Exception& e) {
    // The clean-up is skipped: what was extracted stays for a look.
    Tell(SUpdateError + e.Message());
  }
}

}  // namespace plugin
