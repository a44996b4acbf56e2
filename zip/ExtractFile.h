#pragma once
// The output file of one entry. The buffered stream reports a flush that the
// file did not take whole (a full disk) only through return values, some of
// which its callers cannot see; this stream remembers the first such failure
// and the system's reason for it.
#include <algorithm>
#include <cstdint>

#include "platform/WinTypes.h"
#include "zip/KpLib.h"

namespace kp {

class TExtractFileStream : public TLFNFileStream {
 public:
  // Creates (or truncates) FileName; the open error passes through. The
  // buffer takes an entry of ExpectedSize bytes in one write, up to 256 KiB
  // a write for a larger one (a write of the file system's page size each
  // 8 KiB costs more in calls than in copying).
  TExtractFileStream(const AnsiString& FileName, int64_t ExpectedSize)
      : TLFNFileStream(FileName, fmCreate) {
    constexpr int64_t Page = 4096, Largest = 256 * 1024;
    const int64_t size =
        std::clamp((ExpectedSize + Page - 1) / Page * Page, int64_t{DefaultBufferSize}, Largest);
    if (size != DefaultBufferSize) SetBufferSize(static_cast<int32_t>(size));
  }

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
