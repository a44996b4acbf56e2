// Unreduce: methods 2 to 5, as the ZIP application note describes them. Two
// stages undone in turn: each byte is coded against the follower set of the
// byte before it, and the bytes so read run a small state machine in which
// 144 (DLE) introduces a match of length and distance in the last 4K.
#include <cstring>

#include "zip/codecs/LegacyBits.h"
#include "zip/codecs/LegacyMethods.h"

namespace kp {

namespace {

constexpr unsigned WSize = 16384;         // the sliding window: Window[0 .. 16383]
constexpr unsigned FollowerSets = 16384;  // set x at Window[16384 + 64 x]
constexpr unsigned SetSize = 64;
constexpr uint8_t DLE = 144;

// Per compression factor 1 to 4: how the byte after DLE splits into the
// length and the high part of the distance.
struct TFactor {
  unsigned LengthMask, DistanceShift, DistanceMask;
};
const TFactor Factors[5] = {{0, 0, 0}, {127, 7, 1}, {63, 6, 3}, {31, 5, 7}, {15, 4, 15}};

// Bits of an index into a follower set of N members (0 for an empty set).
unsigned IndexBits(unsigned N) {
  unsigned bits = 1;
  while ((1u << bits) < N) ++bits;
  return N == 0 ? 0 : bits;
}

class TUnreducer {
 public:
  TUnreducer(TCodecWorkArea& W, int Factor) : FWork(W), F(Factors[Factor]) {}

  int Run() {
    const int r = Decode();
    FlushWindow(FWork, FPos);
    FlushOutput(FWork);
    return r;
  }

 private:
  // Follower sets, last set first: 6 bits of length, then 8 bits per member.
  bool LoadFollowerSets() {
    for (int x = 255; x >= 0; --x) {
      const unsigned n = ReadBits(FWork, 6);
      uint8_t* set = FWork.Window + FollowerSets + SetSize * x;
      for (unsigned i = 0; i < n; ++i) set[i] = static_cast<uint8_t>(ReadBits(FWork, 8));
      FSetLength[x] = static_cast<uint8_t>(n);
      FSetBits[x] = static_cast<uint8_t>(IndexBits(n));
    }
    return !FWork.EndOfInput;
  }

  // The next byte: raw, or (after a 0 bit) a member of the previous byte's
  // follower set.
  uint8_t NextByte(uint8_t Previous) {
    if (FSetLength[Previous] == 0 || ReadBits(FWork, 1) == 1)
      return static_cast<uint8_t>(ReadBits(FWork, 8));
    const unsigned index = ReadBits(FWork, FSetBits[Previous]);
    return FWork.Window[FollowerSets + SetSize * Previous + index];  // bad data: a stale member
  }

  int Decode() {
    if (!LoadFollowerSets()) return legacyBadData;
    int64_t remaining = FWork.EntrySize;
    uint8_t previous = 0;
    int state = 0;
    unsigned V = 0, length = 0;
    while (remaining > 0) {
      const uint8_t byte = NextByte(previous);
      // Valid data holds every bit the output needs; without this a cut
      // stream would run on to the stated size on zero bits.
      if (FWork.EndOfInput) return legacyBadData;
      switch (state) {
        case 0:  // a plain byte, or DLE
          if (byte == DLE) {
            state = 1;
          } else {
            Put(byte);
            --remaining;
          }
          break;
        case 1:  // after DLE: 0 stands for DLE itself, anything else starts a match
          if (byte == 0) {
            Put(DLE);
            --remaining;
            state = 0;
          } else {
            V = byte;
            length = V & F.LengthMask;
            state = length == F.LengthMask ? 2 : 3;
          }
          break;
        case 2:  // the longest length in V: one more byte adds to it
          length += byte;
          state = 3;
          break;
        default: {  // the low byte of the distance; the match
          unsigned count = length + 3;
          const unsigned distance = ((V >> F.DistanceShift) & F.DistanceMask) * 256 + byte + 1;
          // A match past the entry's size is bad data; it ends at the size.
          if (count > remaining) count = static_cast<unsigned>(remaining);
          remaining -= count;
          Copy(distance, count);
          state = 0;
          break;
        }
      }
      previous = byte;
    }
    return legacyOk;
  }

  void Put(uint8_t B) {
    FWork.Window[FPos++] = B;
    if (FPos == WSize) WindowFull();
  }

  void WindowFull() {
    FlushWindow(FWork, WSize);
    FPos = 0;
    FWrapped = true;
  }

  // Copies Count bytes from Distance back, in pieces that stop at the end of
  // the window on either side. A source before the first byte of the entry
  // gives zeros.
  void Copy(unsigned Distance, unsigned Count) {
    uint8_t* const window = FWork.Window;
    unsigned from = (FPos - Distance) & (WSize - 1);
    while (Count > 0) {
      unsigned piece = WSize - (from > FPos ? from : FPos);
      if (piece > Count) piece = Count;
      Count -= piece;
      if (!FWrapped && from >= FPos) {
        std::memset(window + FPos, 0, piece);
        FPos += piece;
        from += piece;
      } else if (from < FPos && FPos - from < piece) {
        // The source runs into the copy: front to back, byte by byte, so
        // that a short distance repeats what it has just written.
        do window[FPos++] = window[from++];
        while (--piece);
      } else {
        std::memmove(window + FPos, window + from, piece);
        FPos += piece;
        from += piece;
      }
      from &= WSize - 1;
      if (FPos == WSize) WindowFull();
    }
  }

  TCodecWorkArea& FWork;
  const TFactor F;
  uint8_t FSetLength[256] = {};
  uint8_t FSetBits[256] = {};
  unsigned FPos = 0;
  bool FWrapped = false;
};

}  // namespace

int Unreduce(TCodecWorkArea& W, int Factor) {
  if (Factor < 1 || Factor > 4) return legacyBadData;
  return TUnreducer(W, Factor).Run();
}

}  // namespace kp
