/*
 * Buffers a stream it does not own so that small reads and writes reach it as whole-buffer
 * transfers, while Read, Write and Seek keep the positions an unbuffered stream would have. The
 * buffer is in one mode at a time: reading (cursor between start and filled limit), writing
 * (cursor past the pending bytes) or idle. The logical position is the inner position plus
 * BufferedOffset, and each mode change keeps it: Read flushes pending writes first, Write seeks
 * the inner stream back over unread read-ahead, and Seek64 flushes before moving. When a subclass
 * owns the inner position it is counted instead of asked for, which lets Seek64 reuse bytes still
 * in the read buffer.
 */
#include "zip/kpSStrm.h"

#include <cstdlib>
#include <cstring>

#include "zip/kpStrRes.h"

namespace kp {

using namespace vcl;

namespace {

// Texts of the "S_Stream" message table.
enum { sSeekError = 1, sInvalidOrigin = 2, sPutbackOverflow = 3 };

AnsiString StreamText(int Id) {
  AnsiString text;
  GetResourceString("S_Stream", Id, text);
  return text;
}

}  // namespace

TS_BufferStream::TS_BufferStream(TStream* AStream)
    : FInnerStream(AStream), FBufferStart(new uint8_t[DefaultBufferSize]) {
  // FBufferSize still holds DefaultBufferSize here, so the limit marks the whole buffer; the
  // cursor stays null until the first read or write.
  FBufferLimit = FBufferStart.get() + FBufferSize;
}

TS_BufferStream::~TS_BufferStream() {
  if (FBufferMode == bmWriting) FlushBuffer();
}

void TS_BufferStream::SetBufferSize(int32_t Size) {
  FBufferStart.reset(new uint8_t[Size]);
  FBufferSize = Size;
  FBufferCursor = nullptr;
  FBufferLimit = FBufferStart.get() + FBufferSize;
  FBufferMode = bmIdle;
}

int64_t TS_BufferStream::InnerPosition() {
  if (!FOwnsPosition) return FInnerStream->Position64();
  // Counted mode asks the inner stream only while the position is unknown (-1) and from then on
  // relies on InnerMoved.
  if (FInnerPosition < 0) FInnerPosition = FInnerStream->Position64();
  return FInnerPosition;
}

void TS_BufferStream::InnerMoved(int64_t Position) {
  if (FOwnsPosition) FInnerPosition = Position;
}

int32_t TS_BufferStream::BufferedOffset() const {
  if (FBufferCursor == nullptr) return 0;
  // In reading mode the offset is zero or negative: after a fill of 8192 bytes of which 100 were
  // read, the inner stream stands 8192 past the fill's start and the offset is -8092, so the
  // logical position is 100 past it.
  if (FBufferMode == bmReading) return static_cast<int32_t>(FBufferCursor - FBufferLimit);
  // In writing mode the offset is the count of pending bytes the inner stream has not seen yet.
  if (FBufferMode == bmWriting) return static_cast<int32_t>(FBufferCursor - FBufferStart.get());
  return 0;
}

// Pending writes may reach past the inner stream's end, so the larger of the two counts.
int64_t TS_BufferStream::LogicalSize() {
  int64_t position = InnerPosition() + BufferedOffset();
  int64_t size = FInnerStream->Size64();
  return size > position ? size : position;
}

bool TS_BufferStream::FillBuffer() {
  const int64_t at = FOwnsPosition ? InnerPosition() : 0;
  int32_t got = FInnerStream->Read(FBufferStart.get(), FBufferSize);
  if (got < 0) got = 0;
  InnerMoved(at + got);
  FPutBack = false;
  FBufferCursor = FBufferStart.get();
  FBufferLimit = FBufferStart.get() + got;
  // An empty read leaves the buffer empty and idle; the hook still runs, and false tells Read that
  // the data has ended.
  FBufferMode = got > 0 ? bmReading : bmIdle;
  AfterFill();
  return got > 0;
}

bool TS_BufferStream::FlushBuffer() {
  int32_t pending = 0;
  if (FBufferCursor != nullptr) pending = static_cast<int32_t>(FBufferCursor - FBufferStart.get());
  const int64_t at = FOwnsPosition && pending > 0 ? InnerPosition() : 0;
  // With nothing pending no write is made, and the call reports success since written and pending
  // are both zero.
  int32_t written = pending > 0 ? FInnerStream->Write(FBufferStart.get(), pending) : 0;
  if (pending > 0) InnerMoved(at + (written > 0 ? written : 0));
  FBufferCursor = FBufferStart.get();
  FBufferMode = bmIdle;
  AfterFlush();
  return written == pending;
}

void TS_BufferStream::PutBack(uint8_t B) {
  if (FBufferCursor == nullptr || FBufferCursor <= FBufferStart.get())
    throw EStreamError(StreamText(sPutbackOverflow));
  --FBufferCursor;
  *FBufferCursor = B;
  // The buffer no longer matches the file, so Seek64 will not reuse it until the next fill.
  FPutBack = true;
}

void TS_BufferStream::AfterFill() {
  if (OnAfterFill) OnAfterFill(this);
}

void TS_BufferStream::AfterFlush() {
  if (OnAfterFlush) OnAfterFlush(this);
}

int32_t TS_BufferStream::Read(void* Buffer, int32_t Count) {
  if (FBufferMode != bmReading) {
    // Pending writes go out first, so the read goes on from the logical
    // position; then the buffer starts empty.
    if (FBufferMode == bmWriting) FlushBuffer();
    FBufferCursor = FBufferStart.get();
    FBufferLimit = FBufferCursor;
  }
  auto* out = static_cast<uint8_t*>(Buffer);
  int32_t done = 0;
  while (done < Count) {
    if (FBufferCursor >= FBufferLimit && !FillBuffer()) break;
    int32_t chunk = static_cast<int32_t>(FBufferLimit - FBufferCursor);
    if (chunk > Count - done) chunk = Count - done;
    std::memcpy(out + done, FBufferCursor, chunk);
    FBufferCursor += chunk;
    done += chunk;
  }
  return done;
}

int32_t TS_BufferStream::Write(const void* Buffer, int32_t Count) {
  if (FBufferMode == bmReading) {
    // Switching from reading to writing: put the file position where the
    // caller sees it, so the bytes land there and not after the read-ahead.
    int64_t position = InnerPosition() + BufferedOffset();
    InnerMoved(FInnerStream->Seek64(position, soFromBeginning));
    FBufferMode = bmIdle;
  }
  if (FBufferMode != bmWriting) {
    FBufferCursor = FBufferStart.get();
    FBufferLimit = FBufferStart.get() + FBufferSize;
  }
  const auto* in = static_cast<const uint8_t*>(Buffer);
  int32_t done = 0;
  while (done < Count) {
    int32_t chunk = static_cast<int32_t>(FBufferLimit - FBufferCursor);
    if (chunk > Count - done) chunk = Count - done;
    std::memcpy(FBufferCursor, in + done, chunk);
    FBufferCursor += chunk;
    done += chunk;
    if (FBufferCursor >= FBufferLimit) {
      FBufferMode = bmWriting;
      if (!FlushBuffer()) break;
    }
  }
  // The mode stays writing only while bytes are pending; a write that ended exactly on a flush
  // leaves it idle.
  if (FBufferCursor > FBufferStart.get()) FBufferMode = bmWriting;
  return done;
}

int32_t TS_BufferStream::Seek(int32_t Offset, uint16_t Origin) {
  return static_cast<int32_t>(Seek64(Offset, Origin));
}

int64_t TS_BufferStream::Seek64(int64_t Offset, uint16_t Origin) {
  const int64_t inner = InnerPosition();
  int64_t current = inner + BufferedOffset();
  int64_t target = 0;
  switch (Origin) {
    case soFromBeginning: target = Offset; break;
    case soFromCurrent: target = current + Offset; break;
    // From the end, Offset counts back whatever its sign: -10 and 10 both give ten bytes before
    // LogicalSize.
    case soFromEnd: target = LogicalSize() - std::llabs(Offset); break;
    default: throw Exception(Format(StreamText(sInvalidOrigin).c_str(), static_cast<int>(Origin)));
  }
  if (target == current) return target;
  // Bytes already read in stay: the next local header of an archive is
  // usually in the buffer that the entry before it was read through.
  if (FOwnsPosition && FBufferMode == bmReading && FBufferCursor != nullptr && !FPutBack &&
      target >= inner - (FBufferLimit - FBufferStart.get()) && target <= inner) {
    // The buffer holds the file from inner minus its filled length up to inner: with inner 16384
    // and 8192 bytes filled, target 9000 puts the cursor 808 bytes past the start, and a target
    // equal to inner puts it at the limit so the next read fills.
    FBufferCursor = FBufferLimit - (inner - target);
    return target;
  }
  // Pending writes go out before the inner stream moves, or they would land at the target instead
  // of where they belong.
  if (FBufferMode == bmWriting && !FlushBuffer()) throw EStreamError(StreamText(sSeekError));
  FBufferCursor = nullptr;
  FBufferMode = bmIdle;
  // A target the file cannot take (before its start) leaves the position where
  // the file put it; the caller learns the real one.
  int64_t reached = FInnerStream->Seek64(target, soFromBeginning);
  if (reached < 0) {
    // Forgetting the counted position makes InnerPosition ask the inner stream where it really
    // stands.
    FInnerPosition = -1;
    return InnerPosition();
  }
  InnerMoved(reached);
  return reached;
}

}  // namespace kp
