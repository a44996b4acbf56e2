/*
 * Tests a 7z archive with the 7-Zip library and turns the outcome into one message. Check opens
 * the file through a stream object, asks the library for a 7z reader and opens it with a password
 * callback. When the open fails, it works out the most specific reason from the callback's
 * password answer, the stream's read error, the archive's error flags and the file's signature.
 * After a good open it lists the entries, runs a test-mode extraction whose callback records one
 * result per entry and reports each to OnEntry, and then ranks the failures into FError.
 */
#include "sevenzip/ArchiveCheck.h"

#include <cstring>
#include <vector>

#include "platform/CodePages.h"
#include "platform/Handles.h"
#include "platform/System.h"
#include "rtl/Exceptions.h"
#include "sevenzip/CheckCallback.h"
#include "sevenzip/Library.h"
#include "sevenzip/SevenZipIntf.h"
#include "sevenzip/WideStrings.h"

namespace sevenzip {

using namespace vcl;

// Holds the library's exports for the object's whole life and frees the module handle when the
// object goes.
struct TSevenZipCheck::TLibrary {
  TLibraryExports Exports;
  ~TLibrary() {
    if (Exports.Handle) win::FreeLibrary(Exports.Handle);
  }
};

namespace {

// Every 7z archive starts with these six bytes.
const uint8_t kSignature[6] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
// How far into the file the archive may start: a self-extracting module
// (upd-7z a -sfx) stands in front of it.
constexpr uint64_t kMaxStartPosition = 4u << 20;

// Why an entry failed, from its operation result.
AnsiString EntryFailure(int32_t Result, bool Encrypted) {
  // 7z keeps no password check: a wrong key reads as damaged data.
  const char* const maybePassword =
      Encrypted ? " in encrypted data (wrong password or damaged data)" : " (damaged data)";
  switch (Result) {
    case kOperationUnsupportedMethod:
      return "unsupported compression or encryption method";
    case kOperationDataError:
      return AnsiString("data error") + maybePassword;
    case kOperationCRCError:
      return AnsiString("CRC failed") + maybePassword;
    case kOperationUnavailable:
      return "data unavailable";
    case kOperationUnexpectedEnd:
      return "unexpected end of data (truncated archive)";
    case kOperationDataAfterEnd:
      return "data after the end of the entry's data";
    case kOperationIsNotArc:
      return "not an archive";
    case kOperationHeadersError:
      return "damaged headers";
    case kOperationWrongPassword:
      return "wrong password";
    // Results keeps this mark for an entry that got no result, and Check counts such entries as
    // untested.
    case static_cast<int32_t>(kNotTested):
      return "not tested";
    default:
      return Format("unknown result %d", static_cast<int>(Result));
  }
}

// What the error flags of an opened (or failed) archive say, empty for none.
AnsiString ArchiveFailure(uint32_t Flags) {
  // The flags are tested in a fixed order and the first match wins, so flags holding both
  // UnexpectedEnd and CrcError report truncation.
  if (Flags & kpv_ErrorFlags_UnexpectedEnd)
    return "the archive is truncated (unexpected end of archive)";
  if (Flags & kpv_ErrorFlags_EncryptedHeadersError)
    return "the encrypted headers cannot be read (wrong password or damaged archive)";
  if (Flags & kpv_ErrorFlags_HeadersError) return "the archive's headers are damaged";
  if (Flags & kpv_ErrorFlags_CrcError) return "CRC failed in the archive's headers";
  if (Flags & kpv_ErrorFlags_DataError) return "data error in the archive's headers";
  if (Flags & (kpv_ErrorFlags_UnsupportedMethod | kpv_ErrorFlags_UnsupportedFeature))
    return "the archive uses a method or feature the 7-Zip library does not support";
  if (Flags & kpv_ErrorFlags_UnavailableStart) return "the archive's start is missing";
  if (Flags & kpv_ErrorFlags_IsNotArc) return "not a 7z archive";
  return "";
}

// Whether the file starts as a 7z archive does, to tell a damaged archive from
// another kind of file.
bool StartsWithSignature(const WideString& ArchiveName) {
  // A file that cannot be opened, or is shorter than the six signature bytes, reads as having no
  // signature.
  const HANDLE h =
      WideCreateFile(ArchiveName, win::GENERIC_READ, win::FILE_SHARE_READ, win::OPEN_EXISTING, 0);
  if (h == win::INVALID_HANDLE_VALUE) return false;
  uint8_t start[sizeof kSignature] = {};
  win::DWORD read = 0;
  const bool ok = win::ReadFile(h, start, sizeof start, &read) && read == sizeof start &&
                  std::memcmp(start, kSignature, sizeof start) == 0;
  win::CloseHandle(h);
  return ok;
}

__attribute__((no_sanitize("vptr"))) uint32_t ErrorFlags(IInArchive& Archive,
                                                         const TBstrFunctions& Bstr) {
  TPropValue flags(Bstr);
  // When the library cannot give the property, the flags read as 0 and ArchiveFailure finds
  // nothing.
  if (Archive.GetArchiveProperty(kpidErrorFlags, flags.Receive()) != S_OK) return 0;
  return flags.UInt32();
}

struct TEntry {
  WideString Name;
  bool Encrypted = false;
};

__attribute__((no_sanitize("vptr"))) std::vector<TEntry> Entries(IInArchive& Archive,
                                                                 const TBstrFunctions& Bstr) {
  // A failed item count reads as no entries. Entry i keeps the library's item index i, which
  // OnResult and Results rely on.
  uint32_t count = 0;
  if (Archive.GetNumberOfItems(&count) != S_OK) count = 0;
  std::vector<TEntry> entries(count);
  for (uint32_t i = 0; i < count; ++i) {
    TPropValue path(Bstr), encrypted(Bstr);
    Archive.GetProperty(i, kpidPath, path.Receive());
    Archive.GetProperty(i, kpidEncrypted, encrypted.Receive());
    entries[i].Name = path.String();
    entries[i].Encrypted = encrypted.IsTrue();
  }
  return entries;
}

// Closes the archive (which lets go of our stream and callbacks) however the
// check ends.
struct TCloseArchive {
  IInArchive* Archive = nullptr;
  // Close runs only when Archive was set, so the open block can arm it just when the open fails.
  __attribute__((no_sanitize("vptr"))) ~TCloseArchive() {
    if (Archive) Archive->Close();
  }
};

}  // namespace

TSevenZipCheck::TSevenZipCheck() : FLibrary(std::make_unique<TLibrary>()) {
  FLibrary->Exports = LoadSevenZipExports();
}

// The library's objects are all released by the end of each Check; only the
// library itself remains, and goes with FLibrary.
TSevenZipCheck::~TSevenZipCheck() = default;

__attribute__((no_sanitize("vptr"))) bool TSevenZipCheck::Check(const WideString& ArchiveName,
                                                                const WideString& Password) {
  // Each call starts with an empty error and zero counts, so nothing from a previous archive
  // carries over.
  FError.clear();
  FTested = 0;
  FFailed = 0;
  const TBstrFunctions& bstr = FLibrary->Exports.Bstr;
  // Every early exit stores its message in FError and returns false.
  const auto fail = [this](const AnsiString& Why) {
    FError = Why;
    return false;
  };

  // A directory is checked before the open, so it gets its own message instead of a system error.
  if (WideDirectoryExists(ArchiveName)) return fail("the archive is a directory");
  const HANDLE file =
      WideCreateFile(ArchiveName, win::GENERIC_READ, win::FILE_SHARE_READ, win::OPEN_EXISTING, 0);
  if (file == win::INVALID_HANDLE_VALUE)
    return fail(
        Format("cannot open the archive: %s", win::SysErrorMessage(win::GetLastError()).c_str()));
  TComPtr<TArchiveInStream> stream(NewInterfaced<TArchiveInStream>(file));

  // Released before the stream (declared after it) and long before the
  // library, which goes only with this object.
  TComPtr<IInArchive> archive;
  const HRESULT created = FLibrary->Exports.CreateObject(
      &CLSID_CFormat7z, &IID_IInArchive, reinterpret_cast<void**>(archive.Receive()));
  if (created != S_OK || !archive)
    return fail(Format("the 7-Zip library cannot read 7z archives (CreateObject result 0x%08X)",
                       static_cast<unsigned>(created)));

  TComPtr<TOpenCallback> openCallback(NewInterfaced<TOpenCallback>(Password, bstr));
  // Passed by address to Open: the library looks up to 4u << 20 = 4194304 bytes into the file for
  // the archive's start.
  const uint64_t maxStart = kMaxStartPosition;
  {
    // Armed only when Open fails, so a failed open is closed as the block is left, while a good
    // open is closed once, by closeArchive, when Check returns.
    TCloseArchive closeOnFailure;
    const HRESULT opened = archive->Open(static_cast<IInStream*>(stream.Get()), &maxStart,
                                         static_cast<IArchiveOpenCallback*>(openCallback.Get()));
    // Causes are tried from the most specific: a password that was needed and not given, a read
    // error the stream saw, a password that was given but not accepted, the error flags, then any
    // result other than S_FALSE. A bare S_FALSE remains, and the signature then tells damaged
    // headers from another kind of file.
    if (opened != S_OK) {
      closeOnFailure.Archive = archive.Get();
      if (openCallback->PasswordAnswer.Missing())
        return fail("the archive's names are encrypted and no password was given");
      if (const win::DWORD err = stream->LastError())
        return fail(Format("reading the archive failed: %s", win::SysErrorMessage(err).c_str()));
      if (openCallback->PasswordAnswer.Asked())
        return fail("cannot open the encrypted archive: wrong password or damaged headers");
      const AnsiString flagged = ArchiveFailure(ErrorFlags(*archive.Get(), bstr));
      if (!flagged.empty()) return fail(flagged);
      if (opened != S_FALSE)
        return fail(Format("the 7-Zip library cannot open the archive (result 0x%08X)",
                           static_cast<unsigned>(opened)));
      if (StartsWithSignature(ArchiveName)) return fail("the archive's headers are damaged");
      return fail("not a 7z archive");
    }
  }
  TCloseArchive closeArchive{archive.Get()};
  // An archive can open and still carry error flags, so they are checked again before testing.
  if (const AnsiString flagged = ArchiveFailure(ErrorFlags(*archive.Get(), bstr)); !flagged.empty())
    return fail(flagged);

  const std::vector<TEntry> entries = Entries(*archive.Get(), bstr);
  TComPtr<TTestCallback> testCallback(
      NewInterfaced<TTestCallback>(static_cast<uint32_t>(entries.size()), Password, bstr));
  // Runs for each reported entry: FTested counts all of them and FFailed those that are not
  // kOperationOK. entries is captured by reference and indexed by the library's item index.
  testCallback->OnResult = [&](uint32_t Index, int32_t Result) {
    ++FTested;
    if (Result != kOperationOK) ++FFailed;
    if (OnEntry) OnEntry(entries[Index].Name, Result == kOperationOK);
  };
  // A null index list with 0xFFFFFFFF asks for every item, and the 1 selects test mode, so nothing
  // is written out.
  const HRESULT tested = archive->Extract(
      nullptr, 0xFFFFFFFFu, 1, static_cast<IArchiveExtractCallback*>(testCallback.Get()));
  testCallback->Deliver();
  testCallback->RethrowPending();

  // Takes the first entry, in index order, whose result is not OK, untested ones included, so it
  // also names the first untested entry when nothing failed.
  AnsiString firstFailure;
  uint32_t untested = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    const uint32_t result = testCallback->Results[i];
    if (result == kNotTested) ++untested;
    if (result != kOperationOK && firstFailure.empty())
      firstFailure =
          Format("\"%s\": %s", win::WideToAnsi(entries[i].Name).c_str(),
                 EntryFailure(static_cast<int32_t>(result), entries[i].Encrypted).c_str());
  }
  // Failures are reported in this order: a missing password, failed entries, a read error, a
  // stopped test, then untested entries. For example, 3 failures among 10 entries read: 3 of 10
  // entries failed; the first, "a.txt": CRC failed (damaged data).
  if (testCallback->PasswordAnswer.Missing())
    return fail("the archive is encrypted and no password was given");
  if (FFailed > 0)
    return fail(Format("%d of %u entries failed; the first, %s", FFailed,
                       static_cast<unsigned>(entries.size()), firstFailure.c_str()));
  if (const win::DWORD err = stream->LastError())
    return fail(Format("reading the archive failed: %s", win::SysErrorMessage(err).c_str()));
  if (tested != S_OK)
    return fail(Format("the 7-Zip library stopped the test (result 0x%08X)",
                       static_cast<unsigned>(tested)));
  if (untested > 0)
    return fail(
        Format("%u entries were not tested; the first, %s", untested, firstFailure.c_str()));
  return true;
}

}  // namespace sevenzip
