#pragma once
// The output file of one entry. The buffered stream reports a flush that the
// file did not take whole (a full disk) only through return values, some of
// which its callers cannot see; this stream remembers the first such failure
// and the system's reason for it.
#include <memory>

#include "platform/Handles.h"
#include "platform/WinTypes.h"
#include "zip/KpLib.h"

namespace kp {

// The descriptor of a file opened by the platform, closed when freed.
class TOwnedHandleStream : public THandleStream {
 public:
  explicit TOwnedHandleStream(win::HANDLE Handle) : THandleStream(static_cast<int>(Handle)) {}
  ~TOwnedHandleStream() override { win::CloseHandle(FHandle); }
  TOwnedHandleStream(const TOwnedHandleStream&) = delete;
  TOwnedHandleStream& operator=(const TOwnedHandleStream&) = delete;
};

class TExtractFileStream : public TLFNFileStream {
 public:
  // Buffers Handle, the file FileName just created (win::CreateFileBeneath).
  TExtractFileStream(const AnsiString& FileName, win::HANDLE Handle)
      : TLFNFileStream(FileName, std::make_unique<TOwnedHandleStream>(Handle)) {}

  bool FlushBuffer() override {
    const bool ok = TLFNFileStream::FlushBuffer();
    if (!ok && !FFailed) {
      FFailed = true;
      FError = win::GetLastError();
    }
    return ok;
  }
  bool Failed() const { return FFailed; }
  win::DWORD Error() const { return FError; }

 private:
  bool FFailed = false;
  win::DWORD FError = 0;
};

}  // namespace kp
