#pragma once
// TS_BufferStream: turns many small reads and writes into 8192-byte ones on an
// inner stream while keeping the usual Read/Write/Seek contract.
#include <cstdint>
#include <functional>
#include <memory>

#include "rtl/Streams.h"

namespace kp {
using vcl::AnsiString;
using vcl::TStream;
using vcl::Exception;

enum TBufferMode : uint8_t { bmIdle = 0, bmReading = 1, bmWriting = 2 };

// The one library-wide buffer size.
constexpr int32_t DefaultBufferSize = 8192;

class TS_BufferStream;
using TBufferStreamHook = std::function<void(TS_BufferStream* Stream)>;

class TS_BufferStream : public TStream {
 public:
  // AStream is buffered, not owned.
  explicit TS_BufferStream(TStream* AStream);
  // Flushes pending writes (a failure is not reported); the inner stream stays.
  ~TS_BufferStream() override;
  TS_BufferStream(const TS_BufferStream&) = delete;
  TS_BufferStream& operator=(const TS_BufferStream&) = delete;

  // Fewer bytes than asked only at the end of the data; never raises.
  int32_t Read(void* Buffer, int32_t Count) override;
  // Returns the bytes taken; stops early only when a flush fails.
  int32_t Write(const void* Buffer, int32_t Count) override;
  // Origin 2 counts |Offset| back from the end. A seek to the current position
  // keeps the buffer. Raises Exception "Invalid seek origin (%d)", or
  // EStreamError "Seek error" when pending writes cannot be flushed.
  int32_t Seek(int32_t Offset, uint16_t Origin) override;
  // The same over 64-bit positions (archives and entries past 2 GiB).
  int64_t Seek64(int64_t Offset, uint16_t Origin) override;

  virtual bool FillBuffer();
  virtual bool FlushBuffer();
  // Steps back one byte and stores B there; EStreamError "Putback overflow"
  // when nothing can be stepped back over.
  virtual void PutBack(uint8_t B);
  virtual void AfterFill();
  virtual void AfterFlush();

  TStream* InnerStream() const { return FInnerStream; }
  TBufferMode BufferMode() const { return FBufferMode; }

  TBufferStreamHook OnAfterFill;
  TBufferStreamHook OnAfterFlush;

 protected:
  int32_t BufferedOffset() const;
  int64_t LogicalSize();
  // For a subclass that knows its writes are large: another buffer size,
  // set before the first read or write.
  void SetBufferSize(int32_t Size);
  // For a subclass whose inner stream nothing else moves (a file of its own):
  // the inner position is counted here instead of asked for, and a seek to
  // bytes still in the read buffer keeps the buffer. Position: where the
  // inner stream stands, when the subclass knows it (-1: asked once).
  void OwnInnerPosition(int64_t Position = -1) {
    FOwnsPosition = true;
    FInnerPosition = Position;
  }

  TStream* FInnerStream;
  std::unique_ptr<uint8_t[]> FBufferStart;
  uint8_t* FBufferCursor = nullptr;
  uint8_t* FBufferLimit = nullptr;
  int32_t FBufferSize = DefaultBufferSize;
  TBufferMode FBufferMode = bmIdle;
  // Where the inner stream stands (counted, or asked for); a subclass that
  // moves the inner stream itself reports where it left it.
  int64_t InnerPosition();
  void InnerMoved(int64_t Position);

 private:
  bool FOwnsPosition = false;
  int64_t FInnerPosition = -1;  // -1: not known yet
  bool FPutBack = false;        // the read buffer holds a byte put back
};

}  // namespace kp
