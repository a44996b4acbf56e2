/*
 * Implements the objects the 7-Zip library calls back during an add. The update callback answers
 * item properties and hands out input streams from its per-item tables; it also reports progress
 * to the owner's events and supplies the password. The reader serves one source file, and the
 * writer lays the archive across one file or numbered volumes. The callback's methods keep the
 * first exception they catch and return E_ABORT instead of letting it reach the library; Add
 * rethrows it once UpdateItems has returned. FLock guards the current-item fields that GetStream
 * writes and SetCompleted reads.
 */
#include "sevenzip/UpdateCallback.h"

#include <algorithm>
#include <cstring>

#include "platform/CodePages.h"
#include "platform/Files.h"
#include "platform/Handles.h"
#include "platform/Times.h"
#include "rtl/Exceptions.h"
#include "sevenzip/SevenZipVCL.h"

namespace sevenzip {

using namespace vcl;

// ---------------------------------------------------------------- callback

TMyArchiveUpdateCallback::TMyArchiveUpdateCallback(TSevenZip* AOwner) : Owner(AOwner) {
  // Without an owner there is neither password nor allocator: password requests report none and
  // path requests fail with E_FAIL.
  if (Owner) {
    PasswordText = Owner->Password;
    FBstr.Alloc = reinterpret_cast<TSysAllocStringFunc>(Owner->SysAllocStringProc);
    FBstr.Free = reinterpret_cast<TSysFreeStringFunc>(Owner->SysFreeStringProc);
  }
}

HRESULT TMyArchiveUpdateCallback::QueryInterface(const IID& iid, void** outObject) {
  if (!outObject) return E_INVALIDARG;
  if (iid == IID_IUnknown || iid == IID_IProgress || iid == IID_IArchiveUpdateCallback) {
    *outObject = static_cast<IArchiveUpdateCallback*>(this);
  } else if (iid == IID_ICryptoGetTextPassword2) {
    *outObject = static_cast<ICryptoGetTextPassword2*>(this);
  } else {
    *outObject = nullptr;
    return E_NOINTERFACE;
  }
  DoAddRef();
  return S_OK;
}

HRESULT TMyArchiveUpdateCallback::SetTotal(uint64_t) { return S_OK; }

// completeValue is the library's running total for the whole archive, and the difference from the
// previous call is credited to the current item. Example: LastCompleted 1000 and a new total of
// 1500 add 500 to FileDone. A null pointer repeats the last total and adds nothing.
HRESULT TMyArchiveUpdateCallback::SetCompleted(const uint64_t* completeValue) {
  try {
    WideString name;
    int64_t size, done, arc;
    bool starting;
    {
      // Only the snapshot is taken under the lock; the events run after it is released, so a slow
      // handler does not hold up GetStream.
      std::lock_guard<std::mutex> lock(FLock);
      const int64_t v = completeValue ? static_cast<int64_t>(*completeValue) : LastCompleted;
      starting = FileDone == 0;
      name = CurrentName;
      size = CurrentSize;
      FileDone += v - LastCompleted;
      LastCompleted = v;
      done = FileDone;
      arc = v;
    }
    if (!Owner) return S_OK;
    // Fires while the current item has no processed bytes yet, also before the
    // first stream is handed out (empty name, size 0).
    if (starting && Owner->OnAddfile) Owner->OnAddfile(Owner, name, size);
    if (Owner->OnProgress) Owner->OnProgress(Owner, name, arc, done);
    // A cancel answers S_FALSE and records error 6 against the item in progress.
    if (Owner->CancelRequested) {
      Owner->ReportError(6, name);
      return S_FALSE;
    }
    return S_OK;
  } catch (...) {
    KeepException(std::current_exception());
    return E_ABORT;
  }
}

HRESULT TMyArchiveUpdateCallback::GetUpdateItemInfo(uint32_t, int32_t* newData, int32_t* newProps,
                                                    uint32_t* indexInArchive) {
  // Every item is new: there is no old archive.
  if (newData) *newData = 1;
  if (newProps) *newProps = 1;
  if (indexInArchive) *indexInArchive = 0xFFFFFFFFu;
  return S_OK;
}

// Builds the stored name in this order: drop RootDir, let OnSetAddName rename, drop or fold the
// drive, strip the directory if asked, switch separators. Example with RootDir "C:\DATA\":
// "c:\data\a\b.txt" becomes "a/b.txt". Outside the root, "D:\x\y.txt" becomes "x/y.txt", or
// "D/x/y.txt" with AddIncludeDriveLetter.
WideString TMyArchiveUpdateCallback::ArchiveName(uint32_t Index) {
  WideString name = ItemNames[Index];
  // RootDir is already upper-cased by Add, so only the name's prefix needs folding; an empty root
  // leaves names whole.
  if (!RootDir.empty() && name.size() >= RootDir.size() &&
      WideUpperCase(name.substr(0, RootDir.size())) == RootDir)
    name.erase(0, RootDir.size());
  if (Owner && Owner->OnSetAddName) Owner->OnSetAddName(Owner, Index, name);
  const AddOpts options = Owner ? Owner->AddOptions : AddOpts();
  if (name.size() >= 2 && name[1] == L':') {
    const unsigned c = static_cast<unsigned>(name[0]) & 0xFF;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
      if (options.Contains(AddIncludeDriveLetter))
        name.erase(1, 1);
      else
        name.erase(0, 3);
    }
  }
  if (options.Contains(AddStoreOnlyFilename)) StripDirectory(name);
  // The Linux library takes '\' as part of a name.
  std::replace(name.begin(), name.end(), L'\\', L'/');
  return name;
}

HRESULT TMyArchiveUpdateCallback::GetProperty(uint32_t index, PROPID propID, PROPVARIANT* value) {
  if (!value) return E_INVALIDARG;
  // Both checks come before any write to value.
  if (!ValidIndex(index)) return E_INVALIDARG;
  try {
    PROPVARIANT v{};
    switch (propID) {
      // The string comes from the library's allocator because ownership passes to the library; a
      // missing allocator or a failed allocation fails the property.
      case kpidPath: {
        if (!FBstr.Alloc) return E_FAIL;
        const WideString name = ArchiveName(index);
        v.vt = VT_BSTR;
        v.bstrVal = FBstr.Alloc(name.c_str());  // the library's from now on
        if (!v.bstrVal) return E_FAIL;
        break;
      }
      case kpidIsDir:
        v.vt = VT_BOOL;
        v.boolVal = (ItemAttrs[index] & win::FILE_ATTRIBUTE_DIRECTORY) ? VARIANT_TRUE : VARIANT_FALSE;
        break;
      case kpidSize:
        v.vt = VT_UI8;
        v.uhVal = static_cast<uint64_t>(ItemSizes[index]);
        break;
      case kpidAttrib:
        v.vt = VT_UI4;
        v.ulVal = ItemAttrs[index];
        break;
      // Creation and access times are stored as zero; only the modification time comes from the
      // item table.
      case kpidCTime:
      case kpidATime:
        v.vt = VT_FILETIME;
        v.filetime = FILETIME{0, 0};
        break;
      case kpidMTime:
        v.vt = VT_FILETIME;
        v.filetime = ItemTimes[index];
        break;
      case kpidIsAnti:
        v.vt = VT_BOOL;
        v.boolVal = VARIANT_FALSE;
        break;
      // Unknown properties answer S_FALSE and leave value untouched.
      default:
        return S_FALSE;
    }
    *value = v;
    return S_OK;
  } catch (...) {
    KeepException(std::current_exception());
    return E_ABORT;
  }
}

HRESULT TMyArchiveUpdateCallback::GetStream(uint32_t index, ISequentialInStream** inStream) {
  if (!inStream) return E_INVALIDARG;
  *inStream = nullptr;
  if (!ValidIndex(index)) return E_INVALIDARG;
  try {
    {
      // A new item resets FileDone, so the next SetCompleted sees zero and raises OnAddfile for
      // this item.
      std::lock_guard<std::mutex> lock(FLock);
      CurrentName = ItemNames[index];
      CurrentSize = ItemSizes[index];
      FileDone = 0;
    }
    // A file that cannot be opened still yields a reader, one that delivers no bytes, rather than
    // failing the call.
    TMyStreamReader* reader = NewInterfaced<TMyStreamReader>(Owner, ItemNames[index]);
    *inStream = static_cast<ISequentialInStream*>(static_cast<IInStream*>(reader));
    reader->DoAddRef();  // the caller's reference
    return S_OK;
  } catch (...) {
    KeepException(std::current_exception());
    return E_ABORT;
  }
}

HRESULT TMyArchiveUpdateCallback::SetOperationResult(int32_t) { return S_OK; }

HRESULT TMyArchiveUpdateCallback::CryptoGetTextPassword2(int32_t* passwordIsDefined, BSTR* password) {
  if (PasswordText.empty()) {
    if (passwordIsDefined) *passwordIsDefined = 0;
    return S_OK;
  }
  if (!FBstr.Alloc) return E_FAIL;
  // -1 marks the password as defined; the BSTR made by the library's allocator becomes the
  // library's.
  if (passwordIsDefined) *passwordIsDefined = -1;
  if (password) *password = FBstr.Alloc(PasswordText.c_str());  // the library's from now on
  return S_OK;
}

void TMyArchiveUpdateCallback::KeepException(std::exception_ptr e) {
  std::lock_guard<std::mutex> lock(FLock);
  // Only the first exception is kept; later ones are dropped.
  if (!FPending) FPending = e;
}

// The exception is taken out under the lock and thrown after it is released, which also empties
// the slot, so a second call does nothing.
void TMyArchiveUpdateCallback::RethrowPending() {
  std::exception_ptr e;
  {
    std::lock_guard<std::mutex> lock(FLock);
    std::swap(e, FPending);
  }
  if (e) std::rethrow_exception(e);
}

// ---------------------------------------------------------------- reader

TMyStreamReader::TMyStreamReader(TSevenZip* AOwner, const WideString& AFileName)
    : Owner(AOwner), FileName(AFileName) {
  TFiles file;
  file.Name = AFileName;
  file.Handle = WideCreateFile(AFileName, win::GENERIC_READ, win::FILE_SHARE_READ, win::OPEN_EXISTING, 0);
  if (file.Handle == win::INVALID_HANDLE_VALUE) {
    // Reads of this file deliver nothing; its size counts as 0.
    LastError = win::GetLastError();
    file.Size = 0;
  } else {
    // The size is the end position found by seeking, and a negative result is clamped to 0.
    file.Size = std::max<int64_t>(win::FileSeek64(file.Handle, 0, win::FILE_END), 0);
  }
  StreamSize = file.Size;
  Volumes.push_back(std::move(file));
}

TMyStreamReader::~TMyStreamReader() {
  // A failure from opening or reading reaches the owner's LastOSError only when the reader is
  // released.
  if (LastError != 0 && Owner) Owner->LastOSError = LastError;
  for (TFiles& f : Volumes)
    if (f.Handle != win::INVALID_HANDLE_VALUE) win::CloseHandle(f.Handle);
}

HRESULT TMyStreamReader::QueryInterface(const IID& iid, void** outObject) {
  if (!outObject) return E_INVALIDARG;
  if (iid == IID_IUnknown || iid == IID_ISequentialInStream || iid == IID_IInStream) {
    *outObject = static_cast<IInStream*>(this);
  } else if (iid == IID_IStreamGetSize) {
    *outObject = static_cast<IStreamGetSize*>(this);
  } else {
    *outObject = nullptr;
    return E_NOINTERFACE;
  }
  DoAddRef();
  return S_OK;
}

// Seeks to Position before each read, so Seek only has to move Position; only volume 0 is ever
// read.
HRESULT TMyStreamReader::Read(void* data, uint32_t size, uint32_t* processedSize) {
  win::DWORD read = 0;
  const HANDLE h = Volumes[0].Handle;
  if (h == win::INVALID_HANDLE_VALUE) {
    read = 0;
  } else {
    win::FileSeek64(h, Position, win::FILE_BEGIN);
    if (!win::ReadFile(h, data, size, &read)) {
      LastError = win::GetLastError();
      read = 0;
    }
  }
  // A failed read looks like the end of the data: the item keeps what was read.
  Position += read;
  if (processedSize) *processedSize = read;
  return S_OK;
}

// Origins 0, 1 and 2 are start, current and end. An end-relative seek in a zero-size or unopened
// stream answers S_FALSE and leaves Position alone, as does an unknown origin.
HRESULT TMyStreamReader::Seek(int64_t offset, uint32_t seekOrigin, uint64_t* newPosition) {
  HRESULT result = S_OK;
  switch (seekOrigin) {
    case 0: Position = offset; break;
    case 1: Position += offset; break;
    case 2:
      if (StreamSize > 0)
        Position = StreamSize + offset;
      else
        result = S_FALSE;
      break;
    default: break;
  }
  if (newPosition) *newPosition = static_cast<uint64_t>(Position);
  return result;
}

// Zero-size and unopened files both answer S_FALSE, so the library gets no size for them.
HRESULT TMyStreamReader::GetSize(uint64_t* size) {
  if (StreamSize <= 0) return S_FALSE;
  if (size) *size = static_cast<uint64_t>(StreamSize);
  return S_OK;
}

// ---------------------------------------------------------------- writer

TMyStreamWriter::TMyStreamWriter(std::atomic<win::DWORD>* AErrorTarget, const WideString& AFileName,
                                 std::time_t AFileDate, uint32_t AFileAttributes,
                                 uint32_t AVolumeSize, bool AAppendMode)
    : FileName(AFileName),
      FileDate(AFileDate),
      FileAttributes(AFileAttributes),
      AppendMode(AAppendMode),
      VolumeSize(AVolumeSize),
      ErrorTarget(AErrorTarget) {
  // No destructor runs for a constructor that throws, so the handles opened so far are closed here
  // before the exception leaves.
  try {
    NewVolume();
  } catch (...) {
    // The partly built writer goes at once and hands its error on.
    CloseAll();
    throw;
  }
}

TMyStreamWriter::~TMyStreamWriter() { CloseAll(); }

// Publishes the last error to the owner's counter and marks each handle closed, so a second call
// closes nothing twice.
void TMyStreamWriter::CloseAll() {
  if (ErrorTarget && LastError != 0) *ErrorTarget = LastError;
  for (TFiles& f : Volumes) {
    if (f.Handle != win::INVALID_HANDLE_VALUE) win::CloseHandle(f.Handle);
    f.Handle = win::INVALID_HANDLE_VALUE;
  }
}

// Pads to at least three digits: 1 gives "001", 12 gives "012", 1234 stays "1234".
static WideString VolumeNumber(size_t n) {
  WideString digits = std::to_wstring(n);
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), L'0');
  return digits;
}

void TMyStreamWriter::NewVolume() {
  const size_t n = Volumes.size();
  Volumes.emplace_back();
  TFiles& file = Volumes.back();
  // In append mode the first file is the copied SFX module. It is opened, not created, and writing
  // starts at its end, so Position already counts the module's bytes. Later volumes are numbered
  // n+1, so the second file is FileName.002.
  if (AppendMode && n == 0) {
    file.Name = FileName;
    file.Handle = WideCreateFile(FileName, win::GENERIC_READ | win::GENERIC_WRITE, 0,
                                 win::OPEN_EXISTING, FileAttributes);
    if (file.Handle != win::INVALID_HANDLE_VALUE)
      Position = win::FileSeek64(file.Handle, 0, win::FILE_END);  // the end of the module
  } else {
    file.Name = VolumeSize != 0 ? FileName + L"." + VolumeNumber(n + 1) : FileName;
    file.Handle = WideCreateFile(file.Name, win::GENERIC_READ | win::GENERIC_WRITE, 0,
                                 win::CREATE_ALWAYS, FileAttributes);
  }
  // Abort raises, so a file that failed to open is never stamped.
  if (file.Handle == win::INVALID_HANDLE_VALUE) {
    LastError = win::GetLastError();
    Abort();
  }
  // Stamp the new file with the add's date; the stamp's result is the writer's
  // error state from now on.
  LastError = win::FileSetDate(std::wstring_view(file.Name), win::UnixTimeToDosDateTime(FileDate))
                  ? 0
                  : win::GetLastError();
  if (LastError != 0) Abort();
}

HRESULT TMyStreamWriter::QueryInterface(const IID& iid, void** outObject) {
  if (!outObject) return E_INVALIDARG;
  if (iid == IID_IUnknown || iid == IID_ISequentialOutStream || iid == IID_IOutStream) {
    *outObject = static_cast<IOutStream*>(this);
  } else {
    *outObject = nullptr;
    return E_NOINTERFACE;
  }
  DoAddRef();
  return S_OK;
}

HRESULT TMyStreamWriter::Write(const void* data, uint32_t size, uint32_t* processedSize) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  win::DWORD written = 0;
  // Single-file mode: the whole write goes to Position in volume 0.
  if (VolumeSize == 0) {
    const HANDLE h = Volumes[0].Handle;
    win::FileSeek64(h, Position, win::FILE_BEGIN);
    if (!win::WriteFile(h, bytes, size, &written)) {
      LastError = win::GetLastError();
      written = 0;
    }
  } else {
    try {
      // A write that ends exactly on a boundary also opens the next volume.
      while (static_cast<int64_t>(Volumes.size()) < (Position + size) / VolumeSize + 1) NewVolume();
    } catch (...) {
      // Unwinding through the library is not possible: stop it here, and let
      // the add raise the abort once the library has returned.
      FAbortPending = true;
      if (processedSize) *processedSize = 0;
      return E_ABORT;
    }
    // Volume v holds bytes v*VolumeSize up to (v+1)*VolumeSize-1. Example with VolumeSize 1000,
    // Position 900 and size 250: two volumes are needed. 100 bytes go to volume 0 at offset 900
    // and 150 to volume 1 at offset 0.
    size_t k = static_cast<size_t>(Position / VolumeSize);
    int64_t offset = Position % VolumeSize;
    while (written < size) {
      win::FileSeek64(Volumes[k].Handle, offset, win::FILE_BEGIN);
      const win::DWORD chunk =
          static_cast<win::DWORD>(std::min<int64_t>(size - written, VolumeSize - offset));
      win::DWORD done = 0;
      if (!win::WriteFile(Volumes[k].Handle, bytes + written, chunk, &done)) {
        LastError = win::GetLastError();
        written = 0;
        break;
      }
      written += done;
      ++k;
      offset = 0;
    }
  }
  Position += written;
  HighWater = std::max(HighWater, Position);
  if (processedSize) *processedSize = written;
  // Any error recorded so far makes the write answer S_FALSE, with processedSize telling how much
  // went out.
  return LastError != 0 ? S_FALSE : S_OK;
}

// End-relative seeks count from HighWater, the furthest position written or sought, because the
// archive's end may lie in any volume; seeks never lower it.
HRESULT TMyStreamWriter::Seek(int64_t offset, uint32_t seekOrigin, uint64_t* newPosition) {
  switch (seekOrigin) {
    case 0: Position = offset; break;
    case 1: Position += offset; break;
    case 2: Position = HighWater + offset; break;
    default: break;
  }
  HighWater = std::max(HighWater, Position);
  if (newPosition) *newPosition = static_cast<uint64_t>(Position);
  return S_OK;
}

// Resizing is refused; the output keeps whatever was written.
HRESULT TMyStreamWriter::SetSize(uint64_t) { return S_FALSE; }

}  // namespace sevenzip
