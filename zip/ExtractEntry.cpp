// The per-entry step: locate the entry's data, decide where it goes, check the
// password and the overwrite, open the output, decode, and judge the result by
// its CRC-32 (and an AES entry's authentication code).
#include "platform/BeneathWalk.h"
#include "platform/CodePages.h"
#include "platform/Files.h"
#include "platform/Handles.h"
#include "zip/EntryNames.h"
#include "zip/EntryCounting.h"
#include "zip/ExtractDecodeAhead.h"
#include "zip/ExtractDriver.h"
#include "zip/ExtractFile.h"
#include "zip/codecs/Inflate.h"
#include "zip/codecs/LegacyMethods.h"
#include "zip/codecs/LibraryDecoder.h"
#include "zip/ZipUI.h"

namespace kp {

using namespace vcl;

namespace {

const char* const LinkInTheWay = "a symbolic link in the destination stands in its way";

// Whether Path stays at or below Base ("" for the root of its drive) when
// read component by component, "." staying and ".." climbing one level.
bool StaysUnder(const AnsiString& Base, const AnsiString& Path) {
  size_t at = 0;
  if (!Base.empty()) {
    if (Path.compare(0, Base.size(), Base) != 0 || Path.size() <= Base.size() ||
        Path[Base.size()] != '\\')
      return false;
    at = Base.size() + 1;
  } else if (Path.size() >= 2 && Path[1] == ':') {
    at = 2;
  }
  int depth = 0;
  while (at < Path.size()) {
    size_t end = Path.find('\\', at);
    if (end == AnsiString::npos) end = Path.size();
    const std::string_view part(Path.data() + at, end - at);
    if (part == "..") {
      if (--depth < 0) return false;
    } else if (!part.empty() && part != ".") {
      ++depth;
    }
    at = end + 1;
  }
  return true;
}

}  // namespace

bool ExtractionDriver::Destination(AnsiString& D, AnsiString& F) const {
  const AnsiString& dest = Z.FDestDir;
  AnsiString S = E.Directory();
  if (Z.FRecreateDirs && !S.empty()) {
    const AnsiString& root = Z.FRootDir;
    if (!root.empty() && win::AnsiSameText(LeftPart(S, static_cast<int>(root.size())), root))
      S.erase(0, root.size());
    const bool relative = S.empty() || (S[0] != '\\' && (S.size() < 2 || S[1] != ':'));
    if (relative)
      D = dest + "\\" + S;
    else if (dest.empty())
      D = S;
    else if (S[0] == '\\')
      D = dest + S;
    else
      D = dest + S.substr(2);  // without the drive letter and ':'
  } else {
    D = dest + "\\";
  }
  F = D + E.FileName();
  // A stored path such as ..\..\etc\ must not lead outside DestDir.
  return StaysUnder(dest, IncludeTrailingBackslash(D)) && StaysUnder(dest, F);
}

void ExtractionDriver::Skipping(TSkipReason Reason, int Index) {
  if (Z.OnSkippingFile) Z.OnSkippingFile(&Z, Reason, E.Directory() + E.FileName(), Index);
}

void ExtractionDriver::Refuse(int Index, const AnsiString& Why) {
  // Appended, not added up: GCC's -O3 warns falsely (-Wrestrict) on "..." + string chains.
  AnsiString message = "\"";
  message.append(EscapedStoredName(E)).append("\" not extracted: ").append(Why);
  Z.FSkipMessage = message;
  Skipping(srFileOpenError, Index);
  Z.FSkipMessage.clear();
  --FResult;
}

bool ExtractionDriver::AcceptPassword(int Index) {
  for (;;) {
    if (E.IsAes()) {
      // Without libcrypto no password opens it: said, not asked for.
      if (const std::string why = TAesDecryptor::Unavailable(); !why.empty()) {
        Refuse(Index, "AES decryption needs " + why);
        return false;
      }
      if (StartAes(Z.FPassword)) return true;
    } else {
      // Any password whose check byte fits is accepted, the empty one included.
      if (DecryptHeader(Z.FPassword) == PasswordCheckByte(E)) return true;
    }
    // The event is ours alone: the entry is decoded in place (see DecodeAheadFor).
    FPasswordAsked = true;
    AnsiString newPassword = Z.FPassword;
    if (Z.OnBadPassword) Z.OnBadPassword(&Z, Index, newPassword);
    if (newPassword == Z.FPassword) {
      Skipping(srBadPassword, Index);
      --FResult;
      return false;
    }
    Z.FPassword = newPassword;
    RewindHeader();
  }
}

bool ExtractionDriver::Decode(int Index) {
  if (TDecodeAhead* ahead = DecodeAheadFor(Index)) return Replay(*ahead);
  try {
    int result = 0;
    switch (E.DataMethod()) {
      case 0: CopyStored(); break;
      case 1: result = Unshrink(*FWork); break;
      case 2: case 3: case 4: case 5: result = Unreduce(*FWork, E.DataMethod() - 1); break;
      case 6: result = Explode(*FWork, E.BitFlag); break;
      case 8: result = Inflate(*FWork); break;
      case 9: result = Inflate64(*FWork); break;
      case 12: UnBZip2(*FWork); break;
      case 14: UnLzma(*FWork); break;
      case 93: UnZstd(*FWork); break;
      case 95: UnXz(*FWork); break;
      default: ZipUI().MessageBox("Unknown Compression Method", "Zip Error", MB_OK); break;
    }
    // Inflate's and explode's tables could not be had: the codecs leave the
    // box to whoever runs them.
    static_assert(int{inflateNoMemory} == int{legacyNoMemory});
    if (result == inflateNoMemory) ZipUI().MessageBox("*** inflate out of memory ***", "Error", MB_OK);
  } catch (const EBiggerThanUncompressed&) {
    // The chunk that would pass the size was not written; the CRC decides.
  }
  return !E.IsAes() || FinishAes();
}

TFileInfo FileInfoOf(const TZipHeaderInfo& Entry) {
  return {Entry.UtcModTime, Entry.LastModFileDateTime, Entry.ExternalAttributes, Entry.VersionMadeBy};
}

void ApplyFileInfo(int Handle, const TFileInfo& Info, bool RetainAttributes) {
  if (Info.UtcModTime != 0) {
    // The extended-timestamp or NTFS time: UTC, to the second or finer.
    const uint64_t t = static_cast<uint64_t>(Info.UtcModTime);
    win::FILETIME ft{};
    ft.dwLowDateTime = static_cast<uint32_t>(t);
    ft.dwHighDateTime = static_cast<uint32_t>(t >> 32);
    win::SetFileLastWriteTime(Handle, ft);
  } else {
    win::FileSetDate(Handle, static_cast<int32_t>(Info.DosDateTime));  // DOS time is local time
  }
  if (!RetainAttributes) return;
  const uint32_t attributes = Info.ExternalAttributes;
  // Made on Unix (host byte 3) with a mode in the high half: its permission
  // bits, never set-id bits, and only for a regular file (a link or device
  // becomes an ordinary file with the DOS bits alone).
  const unsigned mode = attributes >> 16;
  const unsigned type = mode & 0170000;
  if ((Info.VersionMadeBy >> 8) == 3 && mode != 0 && (type == 0 || type == 0100000)) {
    unsigned permissions = mode & 0777;
    if (attributes & win::FILE_ATTRIBUTE_READONLY) permissions &= ~0222u;
    win::SetFilePermissions(Handle, permissions);
    return;
  }
  // Of the DOS bits only read-only means something here.
  win::SetFileAttributes(Handle, attributes);
}

void ExtractionDriver::ExtractEntry(int Index) {
  FPasswordAsked = FRetry;  // a retry follows the bad-password event
  FRetry = false;
  E.Assign(Z.FSortedView->Entry(Index));
  if (!E.FileName().empty()) LocateData(Index);

  AnsiString D, F;
  bool walked = false;  // the walk has just made or checked D
  if (!PrepareDestination(Index, D, F, walked)) return;
  if (E.FileName().empty()) {  // a directory entry
    if (Z.FRecreateDirs && Z.OnStartUnZip) {
      bool skip = false;
      Z.OnStartUnZip(&Z, Index, D, skip);
    }
    return;
  }

  if (E.IsEncrypted() && !AcceptPassword(Index)) return;
  FWork->StartEntry(E.CompressedSize, E.UncompressedSize);
  if (!AllowOverwrite(Index, F, walked)) return;

  Z.FRunningCRC = 0xFFFFFFFF;
  bool skip = false;
  if (Z.OnStartUnZip) Z.OnStartUnZip(&Z, Index, F, skip);
  // Skipped: counts as extracted. The file is created only after the event,
  // so an existing one is left as it was.
  if (skip) return;

  win::HANDLE file = win::INVALID_HANDLE_VALUE;
  // A file made ahead is whole already: named, and nothing written to it.
  if (!Z.FTestOnly && !LinkMadeFile(Index, F) && !OpenOutput(Index, F, file)) return;
  const bool macOk = DecodeToFile(Index, F, file);
  JudgeResult(Index, F, macOk);
}

void ExtractionDriver::LocateData(int Index) {
  if (MultiPart() && E.DiskNumberStart != Z.FCurrentDisk) Z.SwitchToDisk(E.DiskNumberStart + 1);
  FWork->ArchiveStream = Archive();
  uint8_t (&local)[LocalHeaderSize] = Z.FLocalHeader;
  Archive()->Seek64(E.LocalHeaderOffset, soFromBeginning);
  Archive()->Read(local, LocalHeaderSize);
  const int64_t data = LocalDataOffset(E.LocalHeaderOffset, local);
  Archive()->Seek64(data, soFromBeginning);
  // No two entries may share archive bytes (see zip/EntrySpans.h).
  FSpans.Claim(E.DiskNumberStart, E.LocalHeaderOffset, SpanEnd(E.LocalHeaderOffset, data - E.LocalHeaderOffset, E.CompressedSize),
               Z.FSortedView->Entry(Index));
}

bool ExtractionDriver::PrepareDestination(int Index, AnsiString& D, AnsiString& F, bool& Walked) {
  if (Z.FTestOnly) {  // nothing is written, so no path can lead astray
    Destination(D, F);
    return true;
  }
  if (const AnsiString why = NameRefusal(E); !why.empty()) {
    Refuse(Index, why);
    return false;
  }
  if (!Destination(D, F)) {
    Refuse(Index, "its path leads outside the destination");
    return false;
  }
  // Directories are made below DestDir without following links: a link
  // planted there must not carry the entry elsewhere.
  Walked = Z.FRecreateDirs && !E.Directory().empty();
  if (Walked && !Walk().ForceDirectories(D) && win::GetLastError() == win::ERROR_CANT_RESOLVE_FILENAME) {
    Refuse(Index, LinkInTheWay);
    return false;
  }
  return true;
}

bool ExtractionDriver::AllowOverwrite(int Index, AnsiString& F, bool Walked) {
  // A link in the file's place is there to be overwritten, wherever it points.
  // Right after D was made or checked, with no event between (a password
  // check may have asked for another), D's directories are taken as they are.
  if (Z.FTestOnly || Z.FOverwriteMode == Always || !Walk().FileOrLinkExists(F, Walked && !E.IsEncrypted()))
    return true;
  bool overwrite = false;
  if (Z.FOverwriteMode == Prompt) {
    if (Z.OnPromptForOverwrite)
      Z.OnPromptForOverwrite(&Z, overwrite, Index, F);
    else
      overwrite = ZipUI().MessageBox("Replace existing file " + Z.EntryName(Index) + "?", "File Exists Alert",
                                     MB_YESNO) == IDYES;
  }
  if (!overwrite) {
    Skipping(srNoOverwrite, Index);
    --FResult;
  }
  return overwrite;
}

bool ExtractionDriver::OpenOutput(int Index, const AnsiString& F, win::HANDLE& File) {
  // Created below DestDir as the directories were; a link in the file's
  // own place is replaced, not followed. Whatever stands there may be
  // overwritten by now (asked, or always), a read-only file too.
  File = Walk().CreateFile(F, /*ReplaceReadOnly=*/true);
  if (File != win::INVALID_HANDLE_VALUE) return true;
  const win::DWORD error = win::GetLastError();
  if (error == win::ERROR_CANT_RESOLVE_FILENAME) {
    Refuse(Index, LinkInTheWay);
    return false;
  }
  throw EFCreateError(Format("Cannot create file \"%s\". %s", F.c_str(), win::SysErrorMessage(error).c_str()));
}

bool ExtractionDriver::DecodeToFile(int Index, const AnsiString& F, win::HANDLE File) {
  FOutName = F;
  FWriteFailed = false;
  if (File != win::INVALID_HANDLE_VALUE) FOut = std::make_unique<TExtractFileStream>(F, File, E.UncompressedSize);
  FWork->OutputStream = FOut.get();
  bool macOk;
  try {
    macOk = Decode(Index);
    if (FOut && (!FOut->FlushBuffer() || FOut->Failed())) WriteFailed();  // the buffered tail
    // Time and mode on the file still open: once each, without looking its
    // path up again (closing it changes neither).
    if (FOut) ApplyFileInfo(FOut->FileHandle(), FileInfoOf(E), Z.FRetainAttributes);
  } catch (...) {
    FOut.reset();
    FWork->OutputStream = nullptr;
    // A file the disk did not take whole must not stay behind as if extracted.
    if (FWriteFailed) win::DeleteFileA(F);
    throw;
  }
  FOut.reset();
  FWork->OutputStream = nullptr;
  return macOk;
}

void ExtractionDriver::JudgeResult(int Index, const AnsiString& F, bool MacOk) {
  Z.FRunningCRC = ~Z.FRunningCRC;
  // AE-2 stores no CRC: its authentication code alone stands for the data.
  const bool crcOk = Z.FRunningCRC == E.CRC32 || (E.IsAes() && E.AesVersion == 2);
  if (crcOk && MacOk) {
    if (Z.OnEndUnZip) Z.OnEndUnZip(&Z, Index, F);
    return;
  }
  // AES verified the password already; a wrong code is damage, as a wrong CRC.
  if (E.IsEncrypted() && !E.IsAes()) {
    // A wrong password whose check byte happened to fit: ask for another.
    if (Z.OnBadPassword) {
      AnsiString newPassword = Z.FPassword;
      Z.OnBadPassword(&Z, Index, newPassword);
      if (newPassword != Z.FPassword) {
        Z.FPassword = newPassword;
        FRetry = true;
      }
    }
    if (!FRetry) Skipping(srBadPassword, Index);
  } else if (Z.OnBadCRC) {
    Z.OnBadCRC(&Z, static_cast<int>(Z.FRunningCRC), static_cast<int>(E.CRC32), Index);
  }
  if (!Z.FTestOnly) {
    win::SetFileAttributesA(F, win::FILE_ATTRIBUTE_NORMAL);  // a read-only file would not go
    win::DeleteFileA(F);
  }
  if (!FRetry) --FResult;
}

}  // namespace kp
