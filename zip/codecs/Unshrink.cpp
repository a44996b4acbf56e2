// Unshrink: method 1, dynamic LZW with partial clearing, as the ZIP
// application note describes it. Codes start 9 bits wide and grow only when
// the compressor says so (256 then 1); 256 then 2 frees every leaf of the
// code tree, and freed codes are handed out again lowest first.
#include <cstddef>
#include <cstring>
#include <new>

#include "zip/codecs/LegacyBits.h"
#include "zip/codecs/LegacyMethods.h"

namespace kp {

namespace {

constexpr unsigned FirstCodeSize = 9;
constexpr unsigned MaxCodeSize = 13;
constexpr unsigned MaxCodes = 8192;  // codes 0 ... 8191
constexpr unsigned Control = 256;    // followed by 1 (wider codes) or 2 (partial clear)
constexpr unsigned FirstFree = 257;
constexpr uint16_t Empty = 0x8000;  // in Prefix: the code is not in use

// The code table, kept in the work area's window: each code's string is its
// prefix code's string followed by its suffix byte. Stack is where a string
// is assembled backwards.
struct TCodeTable {
  uint16_t Prefix[MaxCodes + 1];
  uint8_t Suffix[MaxCodes];
  uint8_t Stack[MaxCodes];
};
static_assert(sizeof(TCodeTable) <= TCodecWorkArea::WindowSize,
              "the code table lives in Window");
static_assert(offsetof(TCodecWorkArea, Window) == 0 &&
                  alignof(TCodeTable) <= alignof(TCodecWorkArea),
              "Window starts the work area, aligned for the table");

class TUnshrinker {
 public:
  explicit TUnshrinker(TCodecWorkArea& W)
      : FWork(W), T(*new (static_cast<void*>(W.Window)) TCodeTable) {}

  int Run() {
    const int r = Decode();
    FlushOutput(FWork);
    return r;
  }

 private:
  int Decode() {
    // Codes 0 ... 255 are the bytes themselves; the rest are free.
    for (unsigned c = 0; c < 256; ++c) {
      T.Prefix[c] = 0;
      T.Suffix[c] = static_cast<uint8_t>(c);
    }
    for (unsigned c = 256; c <= MaxCodes; ++c) T.Prefix[c] = Empty;

    // The first code is a byte of its own.
    unsigned previous = ReadBits(FWork, FCodeSize);
    if (FWork.EndOfInput) return legacyOk;
    if (previous > 255) return legacyBadData;
    uint8_t finalByte = static_cast<uint8_t>(previous);
    PutByte(FWork, finalByte);

    for (;;) {
      unsigned code = ReadBits(FWork, FCodeSize);
      if (FWork.EndOfInput) return legacyOk;
      while (code == Control) {
        const unsigned what = ReadBits(FWork, FCodeSize);
        if (FWork.EndOfInput) return legacyOk;
        if (what == 1) {
          if (++FCodeSize > MaxCodeSize) return legacyBadData;
        } else if (what == 2) {
          PartialClear();
        }
        code = ReadBits(FWork, FCodeSize);
        if (FWork.EndOfInput) return legacyOk;
      }

      // The code's string, last byte first. A code not yet in use is the one
      // being defined in this very step: the previous string followed by its
      // own first byte.
      uint8_t* const top = T.Stack + MaxCodes;
      uint8_t* sp = top;
      unsigned c = code;
      for (;;) {
        if (c >= FirstFree - 1 && T.Prefix[c] == Empty) {
          *--sp = finalByte;
          c = previous;
        } else if (c >= FirstFree) {
          *--sp = T.Suffix[c];
          c = T.Prefix[c];
        } else {
          break;
        }
        // Valid data never makes a string longer than the stack; bad data
        // can make a code its own ancestor.
        if (sp == T.Stack) return legacyBadData;
      }
      finalByte = T.Suffix[c];
      *--sp = finalByte;
      Output(sp, static_cast<unsigned>(top - sp));

      // The new code: the previous string followed by this string's first byte.
      if (FNextFree < MaxCodes) {
        T.Prefix[FNextFree] = static_cast<uint16_t>(previous);
        T.Suffix[FNextFree] = finalByte;
        do ++FNextFree;
        while (FNextFree < MaxCodes && T.Prefix[FNextFree] != Empty);
      }
      previous = code;
    }
  }

  void Output(const uint8_t* From, unsigned Length) {
    TCodecWorkArea& W = FWork;
    while (Length > 0) {
      unsigned n = TCodecWorkArea::ChunkSize - W.OutCount;
      if (n > Length) n = Length;
      std::memcpy(W.OutPos, From, n);
      W.OutPos += n;
      W.OutCount = static_cast<uint16_t>(W.OutCount + n);
      From += n;
      Length -= n;
      if (W.OutCount == TCodecWorkArea::ChunkSize) FlushOutput(W);
    }
  }

  // Frees every code in use that is no other code's prefix (a leaf of the
  // code tree); the next free code is then the lowest free one. The string
  // stack, unused between codes, marks the prefixes.
  void PartialClear() {
    uint8_t* const isPrefix = T.Stack;
    std::memset(isPrefix, 0, MaxCodes);
    for (unsigned c = FirstFree; c < MaxCodes; ++c)
      if (T.Prefix[c] != Empty) isPrefix[T.Prefix[c]] = 1;
    for (unsigned c = FirstFree; c < MaxCodes; ++c)
      if (!isPrefix[c]) T.Prefix[c] = Empty;
    FNextFree = FirstFree;
    while (FNextFree < MaxCodes && T.Prefix[FNextFree] != Empty) ++FNextFree;
  }

  TCodecWorkArea& FWork;
  TCodeTable& T;
  unsigned FCodeSize = FirstCodeSize;
  unsigned FNextFree = FirstFree;
};

}  // namespace

int Unshrink(TCodecWorkArea& W) {
  return TUnshrinker(W).Run();
}

}  // namespace kp
