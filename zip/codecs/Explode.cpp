// Explode: method 6, as the ZIP application note describes it. Up to three
// Shannon-Fano trees (literals, match lengths, the high bits of distances)
// come first as run-length coded bit lengths; then every item starts with one
// bit: 1 a literal, 0 a match into a 4K or 8K dictionary.
#include <cstring>

#include "zip/codecs/BitReader.h"
#include "zip/codecs/HuftBuild.h"
#include "zip/codecs/LegacyMethods.h"

namespace kp {

namespace {

constexpr unsigned WSize = 32768;  // the sliding window

// General purpose flag bits of an imploded entry.
constexpr uint16_t EightKDictionary = 0x02;  // else 4K: 6 low distance bits, not 7
constexpr uint16_t LiteralTree = 0x04;       // else literals are 8 raw bits, matches 1 shorter

// Compressed entries this large get a wider first-level distance table.
constexpr int32_t LargeEntry = 200000;

// Length codes 0 ... 63 stand for lengths from 3 (with a literal tree) or 2
// up; code 63 adds 8 raw bits. Distance codes stand for the high bits above
// the 6 or 7 raw low bits, distances counting from 1.
struct TTreeBases {
  uint16_t LengthBase[2][64];  // [literal tree present]
  uint8_t LengthExtra[64];
  uint16_t DistanceBase[2][64];  // [8K dictionary]
  uint8_t DistanceExtra[64];
  TTreeBases() : LengthExtra{}, DistanceExtra{} {
    for (unsigned i = 0; i < 64; ++i) {
      LengthBase[0][i] = static_cast<uint16_t>(2 + i);
      LengthBase[1][i] = static_cast<uint16_t>(3 + i);
      DistanceBase[0][i] = static_cast<uint16_t>(1 + 64 * i);
      DistanceBase[1][i] = static_cast<uint16_t>(1 + 128 * i);
    }
    LengthExtra[63] = 8;
  }
};
const TTreeBases Bases;

class TExploder {
 public:
  TExploder(TCodecWorkArea& W, uint16_t BitFlag)
      : FWork(W),
        FIn(W),
        FBigDictionary((BitFlag & EightKDictionary) != 0),
        FLiteralTree((BitFlag & LiteralTree) != 0) {}

  int Run() {
    // Widths of the first-level tables; the result does not depend on them.
    int literalWidth = 9, lengthWidth = 7, distanceWidth = FWork.BytesToDecode > LargeEntry ? 8 : 7;
    THuftTable literals, lengths, distances;
    int r;
    if (FLiteralTree &&
        (r = ReadTree(256, 256, nullptr, nullptr, literals, literalWidth)) != legacyOk)
      return r;
    if ((r = ReadTree(64, 0, Bases.LengthBase[FLiteralTree], Bases.LengthExtra, lengths,
                      lengthWidth)) != legacyOk)
      return r;
    if ((r = ReadTree(64, 0, Bases.DistanceBase[FBigDictionary], Bases.DistanceExtra, distances,
                      distanceWidth)) != legacyOk)
      return r;

    try {
      r = Decode(literals.get(), literalWidth, lengths.get(), lengthWidth, distances.get(),
                 distanceWidth);
    } catch (const TInputExhausted&) {
      r = legacyBadData;
    }
    // On an invalid code what is still in the window is dropped; what already
    // went to OutBuffer is written.
    if (r == legacyOk) FlushWindow(FWork, FPos);
    FlushOutput(FWork);
    return r;
  }

 private:
  // A tree's bit lengths: one byte with the number of bytes that follow less
  // one; each of those a count of codes less one (high 4 bits) and their bit
  // length less one (low 4 bits). They must give exactly Count codes.
  int ReadTree(unsigned Count, unsigned Simple, const uint16_t* Base, const uint8_t* Extra,
               THuftTable& Table, int& Width) {
    uint8_t bitLengths[256];
    uint8_t b;
    if (!ReadNextByte(FWork, b)) return legacyBadTree;
    unsigned n = 0;
    for (unsigned bytes = b + 1u; bytes > 0; --bytes) {
      if (!ReadNextByte(FWork, b)) return legacyBadTree;
      const unsigned repeat = (b >> 4) + 1u;
      if (n + repeat > Count) return legacyBadTree;
      std::memset(bitLengths + n, (b & 15) + 1, repeat);
      n += repeat;
    }
    if (n != Count) return legacyBadTree;
    // Any code set short of complete is refused: a valid tree fills its space.
    return BuildHuffmanTables(bitLengths, Count, Simple, Base, Extra, Table, Width);
  }

  // The format hands out its codes from the longest down, which for a
  // complete tree is the canonical code the tables are built for with every
  // bit inverted: each lookup takes the complement of the next bits. Null for
  // a code that leads nowhere.
  const THuft* DecodeCode(const THuft* Table, unsigned Width, TBits& B) {
    if (B.Cnt < Width) B = FIn.Refill(B, Width);
    const THuft* e = Table + (~B.Buf & ((uint64_t{1} << Width) - 1));
    while (e->Op > huftLink) {
      if (e->Op == huftInvalid) return nullptr;
      B.Buf >>= e->Bits;
      B.Cnt -= e->Bits;
      const unsigned bits = e->Op - huftLink;
      if (B.Cnt < bits) B = FIn.Refill(B, bits);
      e = e->Next + (~B.Buf & ((uint64_t{1} << bits) - 1));
    }
    if (e->Op == huftInvalid) return nullptr;
    B.Buf >>= e->Bits;
    B.Cnt -= e->Bits;
    return e;
  }

  int Decode(const THuft* Literals, unsigned LiteralWidth, const THuft* Lengths,
             unsigned LengthWidth, const THuft* Distances, unsigned DistanceWidth) {
    uint8_t* const window = FWork.Window;
    const unsigned lowDistanceBits = FBigDictionary ? 7 : 6;
    TBits b = FIn.Save();
    unsigned pos = FPos;
    int64_t remaining = FWork.EntrySize;
    while (remaining > 0) {
      if (FIn.TakeBits(b, 1)) {  // a literal
        uint8_t literal;
        if (Literals) {
          const THuft* e = DecodeCode(Literals, LiteralWidth, b);
          if (!e) return legacyBadData;
          literal = static_cast<uint8_t>(e->Value);
        } else {
          literal = static_cast<uint8_t>(FIn.TakeBits(b, 8));
        }
        window[pos++] = literal;
        if (pos == WSize) pos = WindowFull();
        --remaining;
        continue;
      }
      // A match: the low distance bits raw, the high ones coded, then the length.
      const unsigned low = FIn.TakeBits(b, lowDistanceBits);
      const THuft* d = DecodeCode(Distances, DistanceWidth, b);
      if (!d) return legacyBadData;
      const unsigned distance = d->Value + low;
      const THuft* l = DecodeCode(Lengths, LengthWidth, b);
      if (!l) return legacyBadData;
      unsigned length = l->Value + (l->Op ? FIn.TakeBits(b, l->Op) : 0);
      // A match past the entry's size is bad data; it ends at the size.
      if (length > remaining) length = static_cast<unsigned>(remaining);
      remaining -= length;
      pos = Copy(pos, distance, length);
    }
    FPos = pos;
    return legacyOk;
  }

  // Returns the new write position, 0.
  unsigned WindowFull() {
    FlushWindow(FWork, WSize);
    FWrapped = true;
    return 0;
  }

  // Copies Length bytes from Distance back to Pos, in pieces that stop at the
  // end of the window on either side; returns the new write position. A
  // source before the entry's first byte gives zeros (the window still holds
  // the entry before).
  unsigned Copy(unsigned Pos, unsigned Distance, unsigned Length) {
    uint8_t* const window = FWork.Window;
    unsigned from = (Pos - Distance) & (WSize - 1);
    while (Length > 0) {
      unsigned piece = WSize - (from > Pos ? from : Pos);
      if (piece > Length) piece = Length;
      Length -= piece;
      if (!FWrapped && from >= Pos) {
        std::memset(window + Pos, 0, piece);
        Pos += piece;
        from += piece;
      } else {
        CopyMatchPiece(window, Pos, from, piece);
      }
      from &= WSize - 1;
      if (Pos == WSize) Pos = WindowFull();
    }
    return Pos;
  }

  TCodecWorkArea& FWork;
  TBitReader FIn;
  const bool FBigDictionary;
  const bool FLiteralTree;
  unsigned FPos = 0;
  bool FWrapped = false;
};

}  // namespace

int Explode(TCodecWorkArea& W, uint16_t BitFlag) {
  return TExploder(W, BitFlag).Run();
}

}  // namespace kp
