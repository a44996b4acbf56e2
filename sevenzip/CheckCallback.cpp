/*
 * Implements the objects a check hands to the 7-Zip library: a property holder, a file stream, a
 * password answer, and the open and test callbacks. The stream keeps its own read position and
 * seeks the handle to it before each read. The test callback stores each entry's first result and
 * queues its index. Queued results reach OnResult only on the constructing thread. An exception
 * from OnResult is held and E_ABORT is returned to stop the library; RethrowPending raises it once
 * the library has returned.
 */
#include "sevenzip/CheckCallback.h"

#include "platform/Handles.h"

namespace sevenzip {

namespace {

// What the library expects from a seek before the start.
constexpr HRESULT kNegativeSeek = static_cast<HRESULT>(0x80070083u);

}  // namespace

// ---------------------------------------------------------------- values

TPropValue::~TPropValue() {
  // The library allocated this string, so it goes back through the library's own SysFreeString; a
  // value of any other type needs no freeing.
  if (FValue.vt == VT_BSTR && FValue.bstrVal) FBstr.Free(FValue.bstrVal);
}

WideString TPropValue::String() const {
  return FValue.vt == VT_BSTR && FValue.bstrVal ? WideString(FValue.bstrVal) : WideString();
}

// ---------------------------------------------------------------- stream

TArchiveInStream::~TArchiveInStream() {
  // The stream owns the handle, so it is closed when the last reference is released.
  win::CloseHandle(FHandle);
}

HRESULT TArchiveInStream::QueryInterface(const IID& iid, void** outObject) {
  if (!outObject) return E_INVALIDARG;
  // IUnknown and ISequentialInStream share the IInStream pointer, since IInStream begins with
  // their slots.
  if (iid == IID_IUnknown || iid == IID_ISequentialInStream || iid == IID_IInStream) {
    *outObject = static_cast<IInStream*>(this);
  } else if (iid == IID_IStreamGetSize) {
    *outObject = static_cast<IStreamGetSize*>(this);
  } else {
    *outObject = nullptr;
    return E_NOINTERFACE;
  }
  // Every successful query hands the caller one reference, which it must release.
  DoAddRef();
  return S_OK;
}

HRESULT TArchiveInStream::Read(void* data, uint32_t size, uint32_t* processedSize) {
  std::lock_guard<std::mutex> lock(FLock);
  if (processedSize) *processedSize = 0;
  win::DWORD read = 0;
  // GetSize and FILE_END seeks move the handle's own pointer, so each read first seeks to
  // FPosition. Example: Seek(100, FILE_BEGIN) then Read(16) reads bytes 100 to 115 and leaves
  // FPosition at 116. A zero-size read touches nothing and reports 0.
  if (size > 0 && (win::FileSeek64(FHandle, FPosition, win::FILE_BEGIN) < 0 ||
                   !win::ReadFile(FHandle, data, size, &read)))
    return Failed();
  FPosition += read;
  if (processedSize) *processedSize = read;
  return S_OK;
}

// Only FPosition changes; the file itself is touched only to learn its size for FILE_END. Example:
// on a 1000-byte file, Seek(-10, FILE_END) gives 990, while Seek(-5, FILE_BEGIN) returns
// kNegativeSeek and keeps the old position.
HRESULT TArchiveInStream::Seek(int64_t offset, uint32_t seekOrigin, uint64_t* newPosition) {
  std::lock_guard<std::mutex> lock(FLock);
  int64_t base;
  switch (seekOrigin) {
    case win::FILE_BEGIN:
      base = 0;
      break;
    case win::FILE_CURRENT:
      base = FPosition;
      break;
    case win::FILE_END:
      base = win::FileSeek64(FHandle, 0, win::FILE_END);
      if (base < 0) return Failed();
      break;
    default:
      return E_INVALIDARG;
  }
  if (base + offset < 0) return kNegativeSeek;
  FPosition = base + offset;
  if (newPosition) *newPosition = static_cast<uint64_t>(FPosition);
  return S_OK;
}

HRESULT TArchiveInStream::GetSize(uint64_t* size) {
  std::lock_guard<std::mutex> lock(FLock);
  const int64_t end = win::FileSeek64(FHandle, 0, win::FILE_END);
  if (end < 0) return Failed();
  if (size) *size = static_cast<uint64_t>(end);
  return S_OK;
}

win::DWORD TArchiveInStream::LastError() {
  std::lock_guard<std::mutex> lock(FLock);
  return FLastError;
}

// Keeps the first system error only; every caller already holds FLock.
HRESULT TArchiveInStream::Failed() {
  if (FLastError == 0) FLastError = win::GetLastError();
  return E_FAIL;
}

// ---------------------------------------------------------------- password

HRESULT TPasswordAnswer::Answer(BSTR* password) {
  if (!password) return E_INVALIDARG;
  *password = nullptr;
  // Set before the empty check, so Missing() is true when the library asked and no password
  // exists. E_ABORT then stops the library.
  FAsked = true;
  if (FPassword.empty()) return E_ABORT;
  *password = FBstr.Alloc(FPassword.c_str());  // the library's from now on
  // A null from the library's allocator becomes E_FAIL.
  return *password ? S_OK : E_FAIL;
}

// ---------------------------------------------------------------- callbacks

HRESULT TOpenCallback::QueryInterface(const IID& iid, void** outObject) {
  if (!outObject) return E_INVALIDARG;
  if (iid == IID_IUnknown || iid == IID_IArchiveOpenCallback) {
    *outObject = static_cast<IArchiveOpenCallback*>(this);
  } else if (iid == IID_ICryptoGetTextPassword) {
    *outObject = static_cast<ICryptoGetTextPassword*>(this);
  } else {
    *outObject = nullptr;
    return E_NOINTERFACE;
  }
  DoAddRef();
  return S_OK;
}

// Every entry starts at kNotTested. The constructing thread becomes the only one that runs
// OnResult.
TTestCallback::TTestCallback(uint32_t NumItems, const WideString& Password,
                             const TBstrFunctions& Bstr)
    : Results(NumItems, kNotTested),
      PasswordAnswer(Password, Bstr),
      FOwnerThread(std::this_thread::get_id()) {}

HRESULT TTestCallback::QueryInterface(const IID& iid, void** outObject) {
  if (!outObject) return E_INVALIDARG;
  if (iid == IID_IUnknown || iid == IID_IProgress || iid == IID_IArchiveExtractCallback) {
    *outObject = static_cast<IArchiveExtractCallback*>(this);
  } else if (iid == IID_ICryptoGetTextPassword) {
    *outObject = static_cast<ICryptoGetTextPassword*>(this);
  } else {
    *outObject = nullptr;
    return E_NOINTERFACE;
  }
  DoAddRef();
  return S_OK;
}

HRESULT TTestCallback::GetStream(uint32_t index, ISequentialOutStream** outStream, int32_t) {
  // Testing writes nothing: without a stream the library decodes the data and
  // checks its CRC itself.
  if (outStream) *outStream = nullptr;
  std::lock_guard<std::mutex> lock(FLock);
  // The next SetOperationResult belongs to this index.
  FCurrent = index;
  return S_OK;
}

HRESULT TTestCallback::SetOperationResult(int32_t opRes) {
  {
    std::lock_guard<std::mutex> lock(FLock);
    // Only the first result per entry is kept and queued. A result with no preceding GetStream is
    // dropped, because FCurrent still holds kNotTested, which no index reaches.
    if (FCurrent < Results.size() && Results[FCurrent] == kNotTested) {
      Results[FCurrent] = static_cast<uint32_t>(opRes);
      FQueue.push_back(FCurrent);
    }
  }
  // On another thread the result waits in the queue until the owner calls Deliver.
  if (std::this_thread::get_id() != FOwnerThread) return S_OK;
  try {
    Deliver();
    return S_OK;
  } catch (...) {
    // An exception cannot pass through the library: stop it, raise it after.
    std::lock_guard<std::mutex> lock(FLock);
    // Only the first exception is kept; later ones are dropped.
    if (!FPending) FPending = std::current_exception();
    return E_ABORT;
  }
}

void TTestCallback::Deliver() {
  for (;;) {
    uint32_t index;
    {
      std::lock_guard<std::mutex> lock(FLock);
      if (FQueue.empty()) return;
      index = FQueue.front();
      FQueue.erase(FQueue.begin());
    }
    // OnResult runs without the lock, so the library can keep queuing meanwhile.
    if (OnResult) OnResult(index, static_cast<int32_t>(Results[index]));
  }
}

void TTestCallback::RethrowPending() {
  std::exception_ptr e;
  {
    std::lock_guard<std::mutex> lock(FLock);
    // Swapping clears FPending, so a second call raises nothing.
    std::swap(e, FPending);
  }
  if (e) std::rethrow_exception(e);
}

}  // namespace sevenzip
