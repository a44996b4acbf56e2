#pragma once
// The bit reader of inflate and explode: bits arrive least significant first
// from ReadNextByte. Once the entry's compressed bytes are used up it supplies
// zero bits, so a decoder reading garbage still comes to an end, an end
// marker or an error; a decoder that keeps asking long after the data ended
// is stopped with TInputExhausted.
//
// A decoder's hot loop keeps the bits in a TBits of its own (a local) and
// hands them back only to refill: see TBits.
#include <bit>
#include <cstdint>
#include <cstring>

#include "zip/codecs/WorkArea.h"

namespace kp {

static_assert(std::endian::native == std::endian::little, "NeedBits loads input words little-endian");

// Raised by NeedBits when far more bytes were wanted than the entry holds.
// Every decoder that uses TBitReader catches it and ends as for bad data.
struct TInputExhausted {};

// The bit buffer and count of a decoder's hot loop, kept in locals: were they
// members, every byte stored into the window could change them as far as the
// compiler knows, and it would reload them after each one.
struct TBits {
  uint64_t Buf;
  unsigned Cnt;
};

// The low N bits of B, which are then dropped; B holds at least N.
inline uint32_t TakeBits(TBits& B, unsigned N) {
  const uint32_t v = static_cast<uint32_t>(B.Buf & ((uint64_t{1} << N) - 1));
  B.Buf >>= N;
  B.Cnt -= N;
  return v;
}

class TBitReader {
 public:
  explicit TBitReader(TCodecWorkArea& W) : FWork(W) {}

  uint64_t BitBuf = 0;  // the next bit in the least significant position
  unsigned BitCnt = 0;

  void NeedBits(unsigned N) {
    if (BitCnt >= N) return;
    // Bytes already in the input buffer are taken several at a time; this
    // moves nothing earlier than ReadNextByte would: a refill still happens
    // only once the decoder wants a bit the buffer does not hold.
    TCodecWorkArea& W = FWork;
    if (W.InCount >= 8 && W.BytesToDecode >= 8) {
      const unsigned taken = (63 - BitCnt) >> 3;  // whole bytes that fit
      uint64_t next;
      std::memcpy(&next, W.InPos, 8);  // little-endian: the first byte lowest
      BitBuf |= (next & ((uint64_t{1} << (taken * 8)) - 1)) << BitCnt;
      W.InPos += taken;
      W.InCount = static_cast<uint16_t>(W.InCount - taken);
      W.BytesToDecode -= taken;
      BitCnt += taken * 8;
      return;
    }
    while (BitCnt < N) {
      uint8_t b;
      if (!ReadNextByte(FWork, b)) b = PastEnd();
      BitBuf |= static_cast<uint64_t>(b) << BitCnt;
      BitCnt += 8;
    }
  }
  void DumpBits(unsigned N) {
    BitBuf >>= N;
    BitCnt -= N;
  }
  uint32_t Peek(unsigned N) const { return static_cast<uint32_t>(BitBuf & ((uint64_t{1} << N) - 1)); }
  // NeedBits, Peek and DumpBits in one.
  uint32_t GetBits(unsigned N) {
    NeedBits(N);
    const uint32_t v = Peek(N);
    DumpBits(N);
    return v;
  }

  // The bits, for a hot loop to keep as a local; Restore gives them back.
  TBits Save() const { return {BitBuf, BitCnt}; }
  void Restore(TBits B) {
    BitBuf = B.Buf;
    BitCnt = B.Cnt;
  }
  // Tops B up to at least N bits through NeedBits: B goes back to the reader
  // and comes out again. Out of line, so that the hot loop stays small.
  [[gnu::noinline]] TBits Refill(TBits B, unsigned N) {
    Restore(B);
    NeedBits(N);
    return Save();
  }
  // TakeBits, refilling B first when it holds fewer than N bits.
  uint32_t TakeBits(TBits& B, unsigned N) {
    if (B.Cnt < N) B = Refill(B, N);
    return kp::TakeBits(B, N);
  }

 private:
  // A valid stream reads at most two bytes past its end (a short final code
  // looked up with the full table width); allow a little more.
  static constexpr int MaxBytesPastEnd = 16;

  uint8_t PastEnd() {
    if (++FPastEnd > MaxBytesPastEnd) throw TInputExhausted{};
    return 0;
  }

  TCodecWorkArea& FWork;
  int FPastEnd = 0;
};

}  // namespace kp
