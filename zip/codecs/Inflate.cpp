#include "zip/codecs/Inflate.h"

#include <cstring>

#include "zip/codecs/BitReader.h"
#include "zip/codecs/HuftBuild.h"

namespace kp {

namespace {

// RFC 1951 3.2.5: base lengths and extra bits of the length symbols 257 ...
// 285; 286 and 287 exist only in the fixed code and are invalid.
const uint16_t LengthBase[31] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27, 31,
                                 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258, 0,  0};
const uint8_t LengthExtra[31] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,  2, 2,
                                 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0, 99, 99};
const uint16_t DistanceBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,
                                   33,  49,  65,  97,  129, 193,  257,  385,  513,  769,
                                   1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const uint8_t DistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                   6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Deflate64 (PKWARE's "enhanced deflating", method 9): a 64 KiB window,
// length symbol 285 means 3 plus 16 extra bits, and distance symbols 30 and
// 31 reach 32769 and 49153 with 14 extra bits. Sixteen extra bits do not fit
// the operation byte (16 means a literal there), so symbol 285 is entered as
// base 0 without extra bits, a value no other length symbol has.
constexpr uint16_t Length64Marker = 0;
const uint16_t LengthBase64[31] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27, 31,
                                   35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, Length64Marker, 0, 0};
const uint16_t DistanceBase64[32] = {1,    2,    3,    4,    5,    7,     9,     13,    17,    25,   33,
                                     49,   65,   97,   129,  193,  257,   385,   513,   769,   1025, 1537,
                                     2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
const uint8_t DistanceExtra64[32] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,  6,
                                     7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
// Order in which a dynamic block sends the code lengths of the code-length code.
const uint8_t CodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

constexpr unsigned MaxLiteralCodes = 286;

// Deflate64 is Deflate with a larger window and three codes more; one
// decoder serves both, its window and tables fixed at compile time.
template <bool Deflate64>
class TInflater {
  static constexpr unsigned WSize = Deflate64 ? 65536 : 32768;  // the sliding window
  static constexpr unsigned MaxDistanceCodes = Deflate64 ? 32 : 30;
  static constexpr const uint16_t* Lengths = Deflate64 ? LengthBase64 : LengthBase;
  static constexpr const uint16_t* Distances = Deflate64 ? DistanceBase64 : DistanceBase;
  static constexpr const uint8_t* DistanceBits = Deflate64 ? DistanceExtra64 : DistanceExtra;

 public:
  explicit TInflater(TCodecWorkArea& W) : FWork(W), FIn(W) {}

  int Run() {
    bool last = false;
    do {
      const int r = Block(last);
      if (r != inflateOk) return r;
    } while (!last);
    FlushWindow(FWork, FWinPos);
    FlushOutput(FWork);
    return inflateOk;
  }

 private:
  int Block(bool& Last) {
    Last = FIn.GetBits(1) != 0;
    switch (FIn.GetBits(2)) {
      case 0: return StoredBlock();
      case 1: return FixedBlock();
      case 2: return DynamicBlock();
      default: return inflateBadBlock;
    }
  }

  void PutWindowByte(uint8_t b) {
    FWork.Window[FWinPos++] = b;
    if (FWinPos == WSize) {
      FlushWindow(FWork, WSize);
      FWinPos = 0;
    }
  }

  // Stored block: byte-aligned LEN, its complement NLEN, then LEN raw bytes.
  int StoredBlock() {
    FIn.DumpBits(FIn.BitCnt & 7);
    const unsigned length = FIn.GetBits(16);
    const unsigned complement = FIn.GetBits(16);
    if (length != (~complement & 0xFFFF)) return inflateBadData;
    for (unsigned n = length; n > 0;) {
      // The bit buffer holds whole bytes now. Once it is empty, bytes already
      // in the input buffer go to the window in blocks; the rest (a refill,
      // or the zero bytes past the entry's end) one at a time as before.
      TCodecWorkArea& W = FWork;
      if (FIn.BitCnt == 0 && W.InCount > 0 && W.BytesToDecode > 0) {
        unsigned block = n;
        if (block > W.InCount) block = W.InCount;
        if (block > static_cast<unsigned>(W.BytesToDecode)) block = static_cast<unsigned>(W.BytesToDecode);
        if (block > WSize - FWinPos) block = WSize - FWinPos;
        std::memcpy(W.Window + FWinPos, W.InPos, block);
        W.InPos += block;
        W.InCount = static_cast<uint16_t>(W.InCount - block);
        W.BytesToDecode -= block;
        n -= block;
        FWinPos += block;
        if (FWinPos == WSize) {
          FlushWindow(FWork, WSize);
          FWinPos = 0;
        }
        continue;
      }
      PutWindowByte(static_cast<uint8_t>(FIn.GetBits(8)));
      --n;
    }
    return inflateOk;
  }

  // Fixed codes (RFC 1951 3.2.6).
  int FixedBlock() {
    uint8_t lengths[288];
    std::memset(lengths, 8, 144);
    std::memset(lengths + 144, 9, 112);
    std::memset(lengths + 256, 7, 24);
    std::memset(lengths + 280, 8, 8);
    THuftTable literals, distances;
    int literalWidth = 9;
    int r = BuildHuffmanTables(lengths, 288, 257, Lengths, LengthExtra, literals, literalWidth);
    if (r != huftComplete) return r;
    std::memset(lengths, 5, MaxDistanceCodes);
    int distanceWidth = 5;
    // Thirty 5-bit codes leave two unused: incomplete, and that is allowed
    // here (Deflate64 uses all thirty-two).
    r = BuildHuffmanTables(lengths, MaxDistanceCodes, 0, Distances, DistanceBits, distances, distanceWidth);
    if (r > huftIncomplete) return r;
    return Codes(literals.get(), distances.get(), literalWidth, distanceWidth);
  }

  int DynamicBlock() {
    const unsigned literalCount = 257 + FIn.GetBits(5);
    const unsigned distanceCount = 1 + FIn.GetBits(5);
    const unsigned lengthCodeCount = 4 + FIn.GetBits(4);
    if (literalCount > MaxLiteralCodes || distanceCount > MaxDistanceCodes) return inflateBadData;

    // The code-length code: 3 bits per length, in the order of the format.
    uint8_t lengths[MaxLiteralCodes + MaxDistanceCodes] = {};
    for (unsigned i = 0; i < lengthCodeCount; ++i)
      lengths[CodeLengthOrder[i]] = static_cast<uint8_t>(FIn.GetBits(3));
    THuftTable lengthCode;
    int lengthWidth = 7;
    int r = BuildHuffmanTables(lengths, 19, 19, nullptr, nullptr, lengthCode, lengthWidth);
    if (r != huftComplete) return r;
    if (!lengthCode) return inflateBadData;  // no code-length code at all

    // The literal/length and distance code lengths, sent as one run.
    const unsigned total = literalCount + distanceCount;
    unsigned previous = 0;
    for (unsigned i = 0; i < total;) {
      FIn.NeedBits(lengthWidth);
      const THuft& e = lengthCode.get()[FIn.Peek(lengthWidth)];
      FIn.DumpBits(e.Bits);
      const unsigned symbol = e.Value;
      unsigned repeat, value;
      if (symbol < 16) {  // a length
        lengths[i++] = static_cast<uint8_t>(symbol);
        previous = symbol;
        continue;
      } else if (symbol == 16) {  // the previous length 3 to 6 times
        repeat = 3 + FIn.GetBits(2);
        value = previous;
      } else if (symbol == 17) {  // 3 to 10 zeros
        repeat = 3 + FIn.GetBits(3);
        value = previous = 0;
      } else {  // 11 to 138 zeros
        repeat = 11 + FIn.GetBits(7);
        value = previous = 0;
      }
      if (i + repeat > total) return inflateBadData;
      std::memset(lengths + i, static_cast<int>(value), repeat);
      i += repeat;
    }
    lengthCode.reset();

    THuftTable literals, distances;
    int literalWidth = 10;
    r = BuildHuffmanTables(lengths, literalCount, 257, Lengths, LengthExtra, literals, literalWidth);
    if (r != huftComplete) return r == huftIncomplete ? inflateBadData : r;
    int distanceWidth = 8;
    r = BuildHuffmanTables(lengths + literalCount, distanceCount, 0, Distances, DistanceBits, distances,
                           distanceWidth);
    if (r != huftComplete) return r == huftIncomplete ? inflateBadData : r;
    return Codes(literals.get(), distances.get(), literalWidth, distanceWidth) == inflateOk
               ? inflateOk
               : inflateBadData;
  }

  // Follows links into sub-tables until an entry with a symbol; null for an
  // invalid code or an empty code set.
  const THuft* Decode(const THuft* Table, unsigned Width, TBits& B) {
    if (!Table) return nullptr;
    if (B.Cnt < Width) B = FIn.Refill(B, Width);
    const THuft* e = Table + (B.Buf & ((uint64_t{1} << Width) - 1));
    while (e->Op > huftLink) {
      if (e->Op == huftInvalid) return nullptr;
      B.Buf >>= e->Bits;
      B.Cnt -= e->Bits;
      const unsigned bits = e->Op - huftLink;
      if (B.Cnt < bits) B = FIn.Refill(B, bits);
      e = e->Next + (B.Buf & ((uint64_t{1} << bits) - 1));
    }
    B.Buf >>= e->Bits;
    B.Cnt -= e->Bits;
    return e;
  }

  // Takes the symbols of a block until its end code. Where the input buffer
  // holds plenty of the entry's bytes and the window has room for a whole
  // match, FastCodes runs; at the edges (the end of the input buffer or of the
  // entry, the window about to be flushed, a match reaching back across the
  // window's wrap) one symbol at a time goes the careful way, whose bit reader
  // refills byte by byte and whose copy stops at the window's end.
  int Codes(const THuft* Literals, const THuft* Distances, unsigned LiteralWidth,
            unsigned DistanceWidth) {
    TBits b = FIn.Save();
    unsigned pos = FWinPos;
    struct TWriteBack {  // also when the output side raises
      TInflater& I;
      const TBits& Bits;
      const unsigned& Pos;
      ~TWriteBack() {
        I.FIn.Restore(Bits);
        I.FWinPos = Pos;
      }
    } writeBack{*this, b, pos};
    for (;;) {
      const TFastEnd fast = FastCodes(Literals, Distances, LiteralWidth, DistanceWidth, b, pos);
      if (fast.Kind == fastEndOfBlock) return inflateOk;
      if (fast.Kind == fastBadData) return inflateBadData;
      if (fast.Kind == fastMatch) {
        CopyMatch(fast.Length, fast.Distance, pos);
        continue;
      }

      // One symbol the careful way.
      const THuft* e = Decode(Literals, LiteralWidth, b);
      if (!e) return inflateBadData;
      if (e->Op == huftLiteral) {
        FWork.Window[pos++] = static_cast<uint8_t>(e->Value);
        if (pos == WSize) {
          FlushWindow(FWork, WSize);
          pos = 0;
        }
        continue;
      }
      if (e->Op == huftEndOfBlock) return inflateOk;

      // A length, then its distance.
      const unsigned length = Deflate64 && e->Value == Length64Marker
                                  ? 3 + FIn.TakeBits(b, 16)
                                  : e->Value + FIn.TakeBits(b, e->Op);
      const THuft* d = Decode(Distances, DistanceWidth, b);
      if (!d) return inflateBadData;
      const unsigned distance = d->Value + FIn.TakeBits(b, d->Op);
      CopyMatch(length, distance, pos);
    }
  }

  // Copies Length bytes from Distance back (within the window's ring) in
  // pieces that stop at the window's end on either side, flushing a full
  // window. A distance is not checked against the data produced so far.
  void CopyMatch(unsigned Length, unsigned Distance, unsigned& Pos) {
    uint8_t* const window = FWork.Window;
    unsigned pos = Pos;
    unsigned from = (pos - Distance) & (WSize - 1);
    for (unsigned left = Length; left > 0;) {
      unsigned piece = WSize - (from > pos ? from : pos);
      if (piece > left) piece = left;
      left -= piece;
      if (from + 1 == pos) {  // a distance of 1 repeats the byte before
        std::memset(window + pos, window[from], piece);
        pos += piece;
        from += piece;
      } else {
        CopyMatchPiece(window, pos, from, piece);
      }
      from &= WSize - 1;
      Pos = pos;  // a flush that raises leaves the window position right
      if (pos == WSize) {
        FlushWindow(FWork, WSize);
        pos = 0;
        Pos = 0;
      }
    }
  }

  // How FastCodes stopped: at a symbol it leaves to the careful way (not yet
  // taken from the bits), at the end of the block, on a bad code, or with a
  // match whose source or copy crosses the window's end (length and distance
  // taken).
  enum TFastKind { fastEdge, fastEndOfBlock, fastBadData, fastMatch };
  struct TFastEnd {
    TFastKind Kind;
    unsigned Length = 0, Distance = 0;
  };

  // The longest code is 15 bits; a length's extra bits, a distance code and
  // its extra bits take at most 33 bits more (45 in Deflate64).
  static constexpr unsigned MaxCodeBits = 15;
  // Window room the loop keeps: three literals and the longest Deflate
  // match (a longer Deflate64 match is checked where it is decoded).
  static constexpr unsigned FastRoom = 3 + 258;

  // Looks up a code whose bits are all in the buffer.
  static const THuft* Lookup(const THuft* Table, unsigned Width, TBits& B) {
    const THuft* e = Table + (B.Buf & ((uint64_t{1} << Width) - 1));
    while (e->Op > huftLink) {
      if (e->Op == huftInvalid) return nullptr;
      B.Buf >>= e->Bits;
      B.Cnt -= e->Bits;
      e = e->Next + (B.Buf & ((uint64_t{1} << (e->Op - huftLink)) - 1));
    }
    B.Buf >>= e->Bits;
    B.Cnt -= e->Bits;
    return e;
  }

  // The common case: each round tops the bit buffer up to at least 56 bits by
  // one word of input, then takes up to three literals or one length and
  // distance; matches that neither cross the window's end nor reach back
  // across it onto their own copy are copied by 16 or 8 bytes at a time. The
  // input pointer is a local here and goes back to the work area on the way
  // out (nothing in here flushes or raises).
  TFastEnd FastCodes(const THuft* Literals, const THuft* Distances, unsigned LiteralWidth,
                     unsigned DistanceWidth, TBits& B, unsigned& Pos) {
    TCodecWorkArea& W = FWork;
    if (!Literals) return {fastEdge};
    uint8_t* in = W.InPos;
    // Bytes of this entry already in the input buffer: words are read only
    // from those, as NeedBits would take them.
    int64_t ready = W.InCount;
    if (W.BytesToDecode < ready) ready = W.BytesToDecode;
    const uint8_t* const readyEnd = in + (ready > 0 ? ready : 0);
    uint8_t* const window = W.Window;
    unsigned pos = Pos;
    TFastEnd end{fastEdge};

    auto topUp = [&] {
      uint64_t next;
      std::memcpy(&next, in, 8);  // little-endian: the first byte lowest
      const unsigned taken = (63 - B.Cnt) >> 3;
      B.Buf |= (next & ((uint64_t{1} << (taken * 8)) - 1)) << B.Cnt;
      B.Cnt += taken * 8;
      in += taken;
    };

    // Sixteen bytes of input: two top-ups in a round at the most.
    while (readyEnd - in >= 16 && pos <= WSize - FastRoom) {
      topUp();
      const THuft* e = Lookup(Literals, LiteralWidth, B);
      // Literals while the buffer holds a whole code.
      int literals = 0;
      while (e && e->Op == huftLiteral) {
        window[pos++] = static_cast<uint8_t>(e->Value);
        if (++literals == 3 || B.Cnt < MaxCodeBits) break;
        e = Lookup(Literals, LiteralWidth, B);
      }
      if (e && e->Op == huftLiteral) continue;
      if (!e) {
        end.Kind = fastBadData;
        break;
      }
      if (e->Op == huftEndOfBlock) {
        end.Kind = fastEndOfBlock;
        break;
      }

      // A length, then its distance, from a buffer topped up again.
      topUp();
      const unsigned length = Deflate64 && e->Value == Length64Marker
                                  ? 3 + TakeBits(B, 16)
                                  : e->Value + TakeBits(B, e->Op);
      const THuft* d = Distances ? Lookup(Distances, DistanceWidth, B) : nullptr;
      if (!d) {
        end.Kind = fastBadData;
        break;
      }
      const unsigned distance = d->Value + TakeBits(B, d->Op);
      // A match that reaches the window's end goes the careful way, which
      // flushes the full window (only Deflate64's long matches get there).
      if (length >= WSize - pos) {
        end = {fastMatch, length, distance};
        break;
      }
      if (distance <= pos) {
        CopyWithinWindow(window + pos, distance, length);
      } else {
        // Back across the window's wrap: the source is in the far part of the
        // ring, still the bytes of the round before. Where it lies whole
        // before the window's end and apart from the copy, one plain copy
        // gives the bytes the careful way's pieces would.
        const unsigned from = pos + WSize - distance;
        if (from + length > WSize || from - pos < length) {
          end = {fastMatch, length, distance};
          break;
        }
        CopyApart(window + pos, window + from, length);
      }
      pos += length;
    }

    const auto taken = static_cast<unsigned>(in - W.InPos);
    W.InPos = in;
    W.InCount = static_cast<uint16_t>(W.InCount - taken);
    W.BytesToDecode -= taken;
    Pos = pos;
    return end;
  }

  // A match whose source and copy both lie inside the window, without a wrap.
  // Words are read whole before they are stored, which gives the bytes of a
  // copy front to back where the source lies at least a word behind; the last
  // word ends at the match's end (it may store again bytes it already has),
  // so that nothing past the match changes: the window there still holds the
  // oldest bytes, which a distance of the full window reaches.
  static void CopyWithinWindow(uint8_t* To, unsigned Distance, unsigned Length) {
    const uint8_t* from = To - Distance;
    if (Distance >= 16 && Length >= 16) {
      CopyWords<16>(To, from, Length);
    } else if (Distance >= 8 && Length >= 8) {
      CopyWords<8>(To, from, Length);
    } else if (Distance == 1) {  // a distance of 1 repeats the byte before
      std::memset(To, *from, Length);
    } else {  // short, or the source runs into the copy: byte by byte
      for (unsigned i = 0; i < Length; ++i) To[i] = from[i];
    }
  }

  // A match whose source and copy do not overlap.
  static void CopyApart(uint8_t* To, const uint8_t* From, unsigned Length) {
    if (Length >= 16) {
      CopyWords<16>(To, From, Length);
    } else if (Length >= 8) {
      CopyWords<8>(To, From, Length);
    } else {
      for (unsigned i = 0; i < Length; ++i) To[i] = From[i];
    }
  }

  template <unsigned Word>
  static void CopyWords(uint8_t* To, const uint8_t* From, unsigned Length) {
    uint8_t word[Word];
    unsigned done = 0;
    for (; Length - done > Word; done += Word) {
      std::memcpy(word, From + done, Word);
      std::memcpy(To + done, word, Word);
    }
    std::memcpy(word, From + Length - Word, Word);
    std::memcpy(To + Length - Word, word, Word);
  }

  TCodecWorkArea& FWork;
  TBitReader FIn;
  unsigned FWinPos = 0;
};

template <bool Deflate64>
int RunInflate(TCodecWorkArea& W) {
  TInflater<Deflate64> inflater(W);
  try {
    return inflater.Run();
  } catch (const TInputExhausted&) {
    return inflateBadData;
  }
}

}  // namespace

int Inflate(TCodecWorkArea& W) { return RunInflate<false>(W); }

int Inflate64(TCodecWorkArea& W) { return RunInflate<true>(W); }

}  // namespace kp
