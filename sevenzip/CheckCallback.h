#pragma once
// The reference-counted objects an archive check hands to the 7-Zip library:
// the archive file as an input stream, the open callback and the test
// callback, both of which answer the library's question for the password.
#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "sevenzip/SevenZipIntf.h"
#include "sevenzip/UpdateCallback.h"
#include "sevenzip/WideStrings.h"

namespace sevenzip {

// The result of an entry the library has not reported on.
constexpr uint32_t kNotTested = 0xFFFFFFFFu;

// A property value the library filled in; a string in it is ours and goes
// back through the library's SysFreeString.
class TPropValue {
 public:
  explicit TPropValue(const TBstrFunctions& Bstr) : FBstr(Bstr) {}
  TPropValue(const TPropValue&) = delete;
  TPropValue& operator=(const TPropValue&) = delete;
  ~TPropValue();
  PROPVARIANT* Receive() { return &FValue; }
  bool IsTrue() const { return FValue.vt == VT_BOOL && FValue.boolVal != VARIANT_FALSE; }
  uint32_t UInt32() const { return FValue.vt == VT_UI4 ? FValue.ulVal : 0; }
  WideString String() const;

 private:
  TBstrFunctions FBstr;
  PROPVARIANT FValue{};
};

// The archive file as the library reads it: at any position, in any order.
// Owns the handle.
class TArchiveInStream : public TInterfacedObject, public IInStream, public IStreamGetSize {
 public:
  explicit TArchiveInStream(HANDLE AHandle) : FHandle(AHandle) {}
  ~TArchiveInStream() override;

  HRESULT QueryInterface(const IID& iid, void** outObject) override;
  ULONG AddRef() override { return DoAddRef(); }
  ULONG Release() override { return DoRelease(); }

  HRESULT Read(void* data, uint32_t size, uint32_t* processedSize) override;
  HRESULT Seek(int64_t offset, uint32_t seekOrigin, uint64_t* newPosition) override;
  HRESULT GetSize(uint64_t* size) override;

  // The system's reason for the first read that failed, 0 if none did.
  win::DWORD LastError();

 private:
  HRESULT Failed();
  std::mutex FLock;
  HANDLE FHandle;
  int64_t FPosition = 0;
  win::DWORD FLastError = 0;
};

// Answers the library's question for the password. The string handed over is
// the library's to free. Without a password there is nothing to try: the
// question is refused, and the check says the archive needs one.
class TPasswordAnswer {
 public:
  TPasswordAnswer(const WideString& APassword, const TBstrFunctions& ABstr)
      : FPassword(APassword), FBstr(ABstr) {}
  HRESULT Answer(BSTR* password);
  bool Asked() const { return FAsked; }
  bool Missing() const { return FAsked && FPassword.empty(); }

 private:
  WideString FPassword;
  TBstrFunctions FBstr;
  std::atomic<bool> FAsked{false};
};

class TOpenCallback : public TInterfacedObject,
                      public IArchiveOpenCallback,
                      public ICryptoGetTextPassword {
 public:
  TOpenCallback(const WideString& Password, const TBstrFunctions& Bstr)
      : PasswordAnswer(Password, Bstr) {}

  HRESULT QueryInterface(const IID& iid, void** outObject) override;
  ULONG AddRef() override { return DoAddRef(); }
  ULONG Release() override { return DoRelease(); }

  HRESULT SetTotal(const uint64_t*, const uint64_t*) override { return S_OK; }
  HRESULT SetCompleted(const uint64_t*, const uint64_t*) override { return S_OK; }
  HRESULT CryptoGetTextPassword(BSTR* password) override { return PasswordAnswer.Answer(password); }

  TPasswordAnswer PasswordAnswer;
};

// Collects each entry's result of a test run. The library may report from a
// thread of its own: results are queued there and handed to OnResult only on
// the thread that made the callback (at once when the library reports on it,
// else when Deliver is called there).
class TTestCallback : public TInterfacedObject,
                      public IArchiveExtractCallback,
                      public ICryptoGetTextPassword {
 public:
  TTestCallback(uint32_t NumItems, const WideString& Password, const TBstrFunctions& Bstr);

  HRESULT QueryInterface(const IID& iid, void** outObject) override;
  ULONG AddRef() override { return DoAddRef(); }
  ULONG Release() override { return DoRelease(); }

  HRESULT SetTotal(uint64_t) override { return S_OK; }
  HRESULT SetCompleted(const uint64_t*) override { return S_OK; }
  HRESULT GetStream(uint32_t index, ISequentialOutStream** outStream,
                    int32_t askExtractMode) override;
  HRESULT PrepareOperation(int32_t) override { return S_OK; }
  HRESULT SetOperationResult(int32_t opRes) override;
  HRESULT CryptoGetTextPassword(BSTR* password) override { return PasswordAnswer.Answer(password); }

  // Hands the queued results to OnResult, in the order the library gave them.
  void Deliver();
  // An exception OnResult raised while the library was running.
  void RethrowPending();

  // Per entry: its operation result, kNotTested until the library gives one.
  // Read it once the library has returned.
  std::vector<uint32_t> Results;
  std::function<void(uint32_t Index, int32_t Result)> OnResult;
  TPasswordAnswer PasswordAnswer;

 private:
  std::mutex FLock;
  std::thread::id FOwnerThread;
  uint32_t FCurrent = kNotTested;
  std::vector<uint32_t> FQueue;
  std::exception_ptr FPending;
};

}  // namespace sevenzip
