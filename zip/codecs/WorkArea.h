#pragma once
// What every decoder here works in: the window, the input and output buffers
// and the counters of one entry, and the two ways data enters and leaves them:
// ReadNextByte for compressed input, FlushOutput / FlushWindow for decoded
// output. A decoder takes bytes and gives bytes; whoever runs it (the ZIP
// reader's entry step, its decode-ahead thread, a test) supplies the pipe.
//
// How inflate lays its output out in the window, which the ZIP reader's
// decode-ahead relies on, is written in zip/codecs/Inflate.h.
#include <climits>
#include <cstdint>
#include <cstring>

namespace kp {

struct TCodecWorkArea;

// What a decoder needs from whoever runs it: more compressed bytes and a place
// for decoded ones. The ZIP reader implements it over the archive and the
// entry's file; tests implement it over memory.
class TEntryPipe {
 public:
  virtual ~TEntryPipe() = default;
  // Refills the input (InBuffer, or bytes the pipe holds elsewhere), setting
  // InPos and InCount; false when no byte came.
  virtual bool FillInput(TCodecWorkArea& W) = 0;
  // Takes the OutCount bytes at OutStart (never called with OutCount 0), which
  // may lie in the window for the call's length (see FlushWindow). May
  // raise (the ZIP reader: EBiggerThanUncompressed when they would pass the
  // entry's size); the exception passes through the decoder.
  virtual void WriteOutput(TCodecWorkArea& W) = 0;
};

struct TCodecWorkArea {
  static constexpr int WindowSize = 0x10000;  // 64 KiB: Deflate64's window; inflate's 32 KiB, unshrink's tables
  static constexpr int BufferSize = 0x3E81;  // 16001
  static constexpr int ChunkSize = 16000;    // what is read or written at a time

  uint8_t Window[WindowSize] = {};
  uint8_t InBuffer[BufferSize] = {};
  uint8_t OutBuffer[BufferSize] = {};
  uint8_t* InPos = InBuffer;
  uint16_t InCount = 0;
  uint8_t* OutPos = OutBuffer;
  uint16_t OutCount = 0;
  // Where the output's bytes start: OutBuffer, or a buffer of ChunkSize
  // bytes the pipe gives the decoder instead (it sets it again on each
  // WriteOutput), so that they need not be copied on.
  uint8_t* OutStart = OutBuffer;
  // Compressed bytes the decoder may still take; below 0 once it asks beyond the end.
  int64_t BytesToDecode = 0;
  int64_t EntrySize = 0;
  int64_t BytesWritten = 0;
  // Bit state of the shrink and reduce decoders.
  uint32_t BitBuffer = 0;
  uint16_t BitCount = 0;
  uint32_t EndOfInput = 0;
  TEntryPipe* Pipe = nullptr;

  // The state every entry starts from: no buffered input or output, no bits.
  void StartEntry(int64_t CompressedBytes, int64_t UncompressedBytes) {
    InPos = InBuffer;
    InCount = 0;
    OutPos = OutStart;
    OutCount = 0;
    BytesToDecode = CompressedBytes;
    EntrySize = UncompressedBytes;
    BytesWritten = 0;
    BitBuffer = 0;
    BitCount = 0;
    EndOfInput = 0;
  }
};

// Next compressed byte of the entry; false once the entry's bytes are used up
// (or the archive had no more), and BytesToDecode then keeps counting down.
inline bool ReadNextByte(TCodecWorkArea& W, uint8_t& Byte) {
  if (W.BytesToDecode <= 0) {
    // The count stops at its bottom instead of wrapping round to "bytes
    // left" (a negative size given to a decoder, as the fuzz targets do).
    if (W.BytesToDecode > INT64_MIN) --W.BytesToDecode;
    return false;
  }
  --W.BytesToDecode;
  if (W.InCount == 0 && !W.Pipe->FillInput(W)) return false;
  Byte = *W.InPos++;
  --W.InCount;
  return true;
}

// Hands the output buffer to the pipe and empties it.
inline void FlushOutput(TCodecWorkArea& W) {
  if (W.OutCount == 0) return;
  W.Pipe->WriteOutput(W);
  W.OutCount = 0;
  W.OutPos = W.OutStart;
}

// Moves Window[0 .. Count) to the output a chunk at a time: through the output
// buffer, flushed whenever it holds a full chunk; a whole chunk goes from the
// window itself when the pipe gave no buffer of its own (OutStart is
// OutBuffer, so it takes the bytes before WriteOutput returns).
void FlushWindow(TCodecWorkArea& W, unsigned Count);

// Copies Piece bytes of a match inside the window, from From to Pos, neither
// crossing the window's end; both move on. The bytes are those of a copy front
// to back: byte by byte where the source runs into the copy closer than a
// word (a short distance repeats what it has just written), else eight bytes
// at a time, each word read whole before it is stored.
inline void CopyMatchPiece(uint8_t* Window, unsigned& Pos, unsigned& From, unsigned Piece) {
  if (From < Pos && Pos - From < 8 && Pos - From < Piece) {
    do Window[Pos++] = Window[From++];
    while (--Piece);
    return;
  }
  for (; Piece >= 8; Piece -= 8) {
    uint64_t word;
    std::memcpy(&word, Window + From, 8);
    std::memcpy(Window + Pos, &word, 8);
    Pos += 8;
    From += 8;
  }
  for (; Piece > 0; --Piece) Window[Pos++] = Window[From++];
}

}  // namespace kp
