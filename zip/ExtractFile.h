#pragma once
// The output file of one entry. The buffered stream reports a flush that the
// file did not take whole (a full disk) only through return values, some of
// which its callers cannot see; this stream remembers the first such failure
// and the system's reason for it.
#include <algorithm>
#include <cstdint>
#include <memory>

#include "platform/Handles.h"
#include "platform/WinTypes.h"
#include "zip/KpLib.h"

namespace kp {

class TZipHeaderInfo;

// What an extracted file takes from its entry besides the data.
struct TFileInfo {
  int64_t UtcModTime = 0;  // as TZipHeaderInfo: 0 when only the DOS time is known
  uint32_t DosDateTime = 0;
  uint32_t ExternalAttributes = 0;
  uint16_t VersionMadeBy = 0;
  bool operator==(const TFileInfo&) const = default;
};
TFileInfo FileInfoOf(const TZipHeaderInfo& Entry);
// Date and time, and with RetainAttributes the attributes, set on the
// extracted file's open Handle (zip/ExtractEntry.cpp).
void ApplyFileInfo(int Handle, const TFileInfo& Info, bool RetainAttributes);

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
  // The buffer takes an entry of ExpectedSize bytes in one write, up to
  // 64 KiB a write for a larger one (a write of 8 KiB each time costs more
  // in calls than in copying; writes of 256 KiB made the kernel's copy into
  // the page cache slower and its time erratic, while 32 to 128 KiB measured
  // alike).
  TExtractFileStream(const AnsiString& FileName, win::HANDLE Handle, int64_t ExpectedSize)
      : TLFNFileStream(FileName, std::make_unique<TOwnedHandleStream>(Handle)) {
    constexpr int64_t Page = 4096, Largest = 64 * 1024;
    const int64_t size = std::clamp((ExpectedSize + Page - 1) / Page * Page, int64_t{DefaultBufferSize}, Largest);
    if (size != DefaultBufferSize) SetBufferSize(static_cast<int32_t>(size));
    OwnInnerPosition(0);  // just created or truncated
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
