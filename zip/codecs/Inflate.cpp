#include "zip/codecs/Inflate.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <new>

#include "zip/codecs/BitReader.h"
#include "zip/codecs/InflateTable.h"

namespace kp {

namespace {

// RFC 1951 3.2.5: base lengths and extra bits of the length symbols 257 ...
// 285; 286 and 287 exist only in the fixed code and are invalid.
constexpr uint16_t LengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t LengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t DistanceBase[32] = {1,    2,    3,    4,    5,    7,     9,     13,    17,    25,   33,
                                   49,   65,   97,   129,  193,  257,   385,   513,   769,   1025, 1537,
                                   2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr uint8_t DistanceExtra[32] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,  6,
                                   7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
// Order in which a dynamic block sends the code lengths of the code-length code.
const uint8_t CodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

constexpr unsigned MaxLiteralCodes = 286;
constexpr unsigned FixedLiteralCodes = 288;

// Widths of the first-level tables. Literal/length codes longer than eleven
// bits are rare; distances are looked up once per match.
constexpr unsigned LiteralBits = 11;
constexpr unsigned DistanceBits = 8;
constexpr unsigned CodeLengthBits = 7;  // the code-length code's codes are 7 bits at most
constexpr uint64_t LiteralMask = (1u << LiteralBits) - 1;
constexpr uint64_t DistanceMask = (1u << DistanceBits) - 1;

inline uint64_t LowBits(uint64_t Bits, unsigned N) { return Bits & ((uint64_t{1} << N) - 1); }

// A word of a match copy as one value, so that the compiler keeps it (and
// the bytes a copy puts back) in a register: byte arrays went through the
// stack, a store and a load more for each word.
template <unsigned Word> struct TWordOf;
template <> struct TWordOf<8> { using Type = uint64_t; };
template <> struct TWordOf<16> { using Type [[gnu::vector_size(16)]] = uint8_t; };

// What each symbol stands for. Deflate64 (PKWARE's "enhanced deflating",
// method 9) has a 64 KiB window; its length symbol 285 means 3 plus 16 extra
// bits, and its distance symbols 30 and 31 reach 32769 and 49153 with 14
// extra bits, which plain Deflate does not allow.
struct TSymbols {
  uint32_t Literals[FixedLiteralCodes];
  uint32_t Distances[32];
  uint32_t CodeLengths[19];
  constexpr explicit TSymbols(bool Deflate64) : Literals(), Distances(), CodeLengths() {
    for (uint32_t s = 0; s < 256; ++s) Literals[s] = DecodeSymbol(decodeLiteral, s, 0);
    Literals[256] = decodeEndOfBlock;
    for (uint32_t s = 257; s < 286; ++s)
      Literals[s] = DecodeSymbol(0, LengthBase[s - 257], LengthExtra[s - 257]);
    if (Deflate64) Literals[285] = DecodeSymbol(0, 3, 16);
    Literals[286] = Literals[287] = decodeInvalid;
    for (uint32_t s = 0; s < 32; ++s)
      Distances[s] = s < 30 || Deflate64 ? DecodeSymbol(0, DistanceBase[s], DistanceExtra[s]) : decodeInvalid;
    for (uint32_t s = 0; s < 19; ++s) CodeLengths[s] = DecodeSymbol(0, s, 0);
  }
};
constexpr TSymbols Symbols32(false);
constexpr TSymbols Symbols64(true);

#if defined(__x86_64__)
bool Bmi2Available() {
  static const bool available = __builtin_cpu_supports("bmi2");
  return available;
}
#else
bool Bmi2Available() { return false; }
#endif
std::atomic<bool> GPlainLoop{false};  // the tests' choice (SetInflateBmi2)
[[maybe_unused]] bool UseBmi2() { return Bmi2Available() && !GPlainLoop.load(std::memory_order_relaxed); }

// The tables of the block being decoded.
// One array, so that the fast loop reaches both tables from one register.
struct TTables {
  static constexpr unsigned DistancesAt = DecodeTableSize(LiteralBits, FixedLiteralCodes);
  static constexpr unsigned CodeLengthsAt = DistancesAt + DecodeTableSize(DistanceBits, 32);
  uint32_t Entries[CodeLengthsAt + (1u << CodeLengthBits)];
  uint32_t* Literals() { return Entries; }
  uint32_t* Distances() { return Entries + DistancesAt; }
  uint32_t* CodeLengths() { return Entries + CodeLengthsAt; }
};

// Deflate64 is Deflate with a larger window and three codes more; one
// decoder serves both, its window and symbols fixed at compile time.
template <bool Deflate64>
class TInflater {
  static constexpr unsigned WSize = Deflate64 ? 65536 : 32768;  // the sliding window
  static constexpr unsigned MaxDistanceCodes = Deflate64 ? 32 : 30;
  static constexpr const TSymbols& Symbols = Deflate64 ? Symbols64 : Symbols32;

 public:
  TInflater(TCodecWorkArea& W, TTables& T) : FWork(W), FIn(W), FTables(T) {}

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
    uint8_t lengths[FixedLiteralCodes];
    std::memset(lengths, 8, 144);
    std::memset(lengths + 144, 9, 112);
    std::memset(lengths + 256, 7, 24);
    std::memset(lengths + 280, 8, 8);
    int r = BuildDecodeTable(lengths, FixedLiteralCodes, Symbols.Literals, LiteralBits, FTables.Literals());
    if (r != decodeComplete) return r;
    // Thirty 5-bit codes leave two unused: incomplete, and that is allowed
    // here (Deflate64 uses all thirty-two).
    std::memset(lengths, 5, MaxDistanceCodes);
    r = BuildDecodeTable(lengths, MaxDistanceCodes, Symbols.Distances, DistanceBits, FTables.Distances());
    if (r > decodeIncomplete) return r;
    return Codes();
  }

  int DynamicBlock() {
    const unsigned literalCount = 257 + FIn.GetBits(5);
    const unsigned distanceCount = 1 + FIn.GetBits(5);
    const unsigned lengthCodeCount = 4 + FIn.GetBits(4);
    if (literalCount > MaxLiteralCodes || distanceCount > MaxDistanceCodes) return inflateBadData;

    // The code-length code: 3 bits per length, in the order of the format.
    uint8_t lengths[MaxLiteralCodes + MaxDistanceCodes] = {};
    bool anyLength = false;
    for (unsigned i = 0; i < lengthCodeCount; ++i) {
      lengths[CodeLengthOrder[i]] = static_cast<uint8_t>(FIn.GetBits(3));
      anyLength |= lengths[CodeLengthOrder[i]] != 0;
    }
    // An over-subscribed code-length code is reported as a bad block.
    int r = BuildDecodeTable(lengths, 19, Symbols.CodeLengths, CodeLengthBits, FTables.CodeLengths());
    if (r != decodeComplete) return r == decodeIncomplete ? inflateBadData : inflateBadBlock;
    if (!anyLength) return inflateBadData;  // no code-length code at all

    // The literal/length and distance code lengths, sent as one run. The bits
    // are kept in a local here too (a few hundred codes a block).
    const unsigned total = literalCount + distanceCount;
    const uint32_t* const codeLengths = FTables.CodeLengths();
    unsigned previous = 0;
    TBits b = FIn.Save();
    for (unsigned i = 0; i < total;) {
      if (b.Cnt < CodeLengthBits) b = FIn.Refill(b, CodeLengthBits);
      const uint32_t e = codeLengths[LowBits(b.Buf, CodeLengthBits)];
      kp::TakeBits(b, EntryBits(e));
      const unsigned symbol = e >> 16;
      unsigned repeat, value;
      if (symbol < 16) {  // a length
        lengths[i++] = static_cast<uint8_t>(symbol);
        previous = symbol;
        continue;
      } else if (symbol == 16) {  // the previous length 3 to 6 times
        repeat = 3 + FIn.TakeBits(b, 2);
        value = previous;
      } else if (symbol == 17) {  // 3 to 10 zeros
        repeat = 3 + FIn.TakeBits(b, 3);
        value = previous = 0;
      } else {  // 11 to 138 zeros
        repeat = 11 + FIn.TakeBits(b, 7);
        value = previous = 0;
      }
      if (i + repeat > total) {
        FIn.Restore(b);
        return inflateBadData;
      }
      std::memset(lengths + i, static_cast<int>(value), repeat);
      i += repeat;
    }
    FIn.Restore(b);

    // Both sets must be complete; an over-subscribed one is a bad block.
    r = BuildDecodeTable(lengths, literalCount, Symbols.Literals, LiteralBits, FTables.Literals());
    if (r != decodeComplete) return r == decodeIncomplete ? inflateBadData : inflateBadBlock;
    r = BuildDecodeTable(lengths + literalCount, distanceCount, Symbols.Distances, DistanceBits,
                         FTables.Distances());
    if (r != decodeComplete) return r == decodeIncomplete ? inflateBadData : inflateBadBlock;
    return Codes() == inflateOk ? inflateOk : inflateBadData;
  }

  // Takes the symbols of a block until its end code. Where the input buffer
  // holds plenty of the entry's bytes and the window has room for a whole
  // match, FastCodes runs; at the edges (the end of the input buffer or of the
  // entry, the window about to be flushed, a match reaching back across the
  // window's wrap) one symbol at a time goes the careful way, whose bit reader
  // refills byte by byte and whose copy stops at the window's end.
  int Codes() {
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
      const TFastEnd fast = FastCodes(b, pos);
      if (fast.Kind == fastEndOfBlock) return inflateOk;
      if (fast.Kind == fastBadData) return inflateBadData;
      if (fast.Kind == fastMatch) {
        CopyMatch(fast.Length, fast.Distance, pos);
        continue;
      }

      // One symbol the careful way.
      const uint32_t e = Decode(FTables.Literals(), LiteralBits, b);
      if (e & decodeLiteral) {
        kp::TakeBits(b, EntryBits(e));
        FWork.Window[pos++] = static_cast<uint8_t>(e >> 16);
        if (pos == WSize) {
          FlushWindow(FWork, WSize);
          pos = 0;
        }
        continue;
      }
      if (e & decodeExceptional) {
        if (!(e & decodeEndFlag)) return inflateBadData;
        kp::TakeBits(b, EntryBits(e));
        return inflateOk;
      }

      // A length, then its distance.
      const unsigned length = EntryValue(e, b.Buf);
      kp::TakeBits(b, EntryBits(e));
      const uint32_t d = Decode(FTables.Distances(), DistanceBits, b);
      if (d & decodeExceptional) return inflateBadData;
      const unsigned distance = EntryValue(d, b.Buf);
      kp::TakeBits(b, EntryBits(d));
      CopyMatch(length, distance, pos);
    }
  }

  // The careful way to the next symbol: the bit reader tops B up byte by byte
  // as far as each table level needs. Drops a sub-table's first-level bits;
  // the entry found is left for the caller to take, and the buffer then holds
  // all its bits, extra bits included (unless the entry is exceptional).
  uint32_t Decode(const uint32_t* Table, unsigned RootBits, TBits& B) {
    if (B.Cnt < RootBits) B = FIn.Refill(B, RootBits);
    uint32_t e = Table[LowBits(B.Buf, RootBits)];
    if (e & decodeLinkFlag) {
      kp::TakeBits(B, RootBits);
      const unsigned bits = (e >> 8) & 15;
      if (B.Cnt < bits) B = FIn.Refill(B, bits);
      e = Table[(e >> 16) + LowBits(B.Buf, bits)];
    }
    if (e != decodeInvalid && B.Cnt < EntryBits(e)) B = FIn.Refill(B, EntryBits(e));
    return e;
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

  // Window room the loop keeps: three literals and one byte, so that they
  // never fill the window (a full window is flushed the careful way). A
  // match needs its length and the two words a copy may store past it
  // (CopyByWords); it is checked where it is decoded.
  static constexpr unsigned FastRoom = 4;
  static constexpr unsigned FastSlack = 32;
  // Input the loop keeps: two refills of at most seven bytes, each reading a
  // whole word.
  static constexpr int FastInput = 16;
  static_assert(64 - 48 >= LiteralBits, "a round leaves the next code's first-level bits");

  // The common case. Its entry conditions, checked before each round: the
  // input buffer holds FastInput bytes of this entry, and the window has
  // FastRoom bytes before its end. A round then tops the bit buffer up to 56
  // bits or more by one word of input and takes up to three literals, or one
  // length and its distance (Deflate64 tops up once more in between: its
  // length and distance take up to 60 bits). After a refill all 64 bits of
  // the buffer are input (those past the count are the next byte's first
  // ones), and a round takes at most 48 of them after its last refill (a
  // Deflate length and distance), so the first-level entry of the next code
  // can be looked up while the symbol before it is still being stored. The
  // input pointer is a local here and goes back to the work area on the way
  // out (nothing in here flushes or raises).
  // The loop is compiled twice: with BMI2's shifts and bit extraction where
  // the processor has them (chosen at run time, as the CRC chooses its way;
  // see SetInflateBmi2), and without.
#if defined(__x86_64__)
  TFastEnd FastCodes(TBits& B, unsigned& Pos) {
    return UseBmi2() ? FastCodesBmi2(B, Pos) : FastCodesPlain(B, Pos);
  }
  [[gnu::target("bmi2"), gnu::noinline, gnu::aligned(64)]] TFastEnd FastCodesBmi2(TBits& B, unsigned& Pos) {
    return FastLoop(B, Pos);
  }
  [[gnu::noinline, gnu::aligned(64)]] TFastEnd FastCodesPlain(TBits& B, unsigned& Pos) { return FastLoop(B, Pos); }
#else
  TFastEnd FastCodes(TBits& B, unsigned& Pos) { return FastLoop(B, Pos); }
#endif

  [[gnu::always_inline]] TFastEnd FastLoop(TBits& B, unsigned& Pos) {
    TCodecWorkArea& W = FWork;
    // Both tables from one base (a pointer of its own to the distances is
    // kept on the stack, short of registers).
    const uint32_t* const literals = FTables.Entries;
    auto distances = [literals](uint64_t Index) { return literals[TTables::DistancesAt + Index]; };
    const uint8_t* in = W.InPos;
    // Bytes of this entry already in the input buffer: words are read only
    // from those, as NeedBits would take them.
    int64_t ready = W.InCount;
    if (W.BytesToDecode < ready) ready = W.BytesToDecode;
    const uint8_t* const readyEnd = in + (ready > 0 ? ready : 0);
    uint8_t* const window = W.Window;
    unsigned pos = Pos;
    uint64_t buf = B.Buf;
    unsigned cnt = B.Cnt;
    TFastEnd end{fastEdge};

    auto fits = [&] { return readyEnd - in >= FastInput && pos <= WSize - FastRoom; };
    // Tops buf up to 56 bits or more with the whole bytes that fit. The bits
    // above the count are zeros, or the very input bits the word brings again.
    auto refill = [&] {
      uint64_t word;
      std::memcpy(&word, in, 8);  // little-endian: the first byte lowest
      buf |= word << cnt;
      in += (63 - cnt) >> 3;
      cnt |= 56;
    };
    auto take = [&](uint32_t Entry) {
      buf >>= Entry & 63;  // an entry's bits 5-7 are zero
      cnt -= EntryBits(Entry);
    };

    if (fits()) {
      refill();
      uint32_t e = literals[buf & LiteralMask];
      while (fits()) {
        refill();
        if (e & decodeLiteral) {
          // Up to three literals of first-level codes (33 bits at most), each
          // next entry looked up before the literal is stored.
          take(e);
          uint32_t next = literals[buf & LiteralMask];
          window[pos++] = static_cast<uint8_t>(e >> 16);
          e = next;
          if (!(e & decodeLiteral)) continue;
          take(e);
          next = literals[buf & LiteralMask];
          window[pos++] = static_cast<uint8_t>(e >> 16);
          e = next;
          if (!(e & decodeLiteral)) continue;
          take(e);
          next = literals[buf & LiteralMask];
          window[pos++] = static_cast<uint8_t>(e >> 16);
          e = next;
          continue;
        }
        if (e & decodeExceptional) {
          if (e & decodeLinkFlag) {  // a code longer than the first level
            take(e);
            e = literals[(e >> 16) + LowBits(buf, (e >> 8) & 15)];
            if (e & decodeLiteral) {
              take(e);
              const uint32_t next = literals[buf & LiteralMask];
              window[pos++] = static_cast<uint8_t>(e >> 16);
              e = next;
              continue;
            }
          }
          if (e & decodeExceptional) {
            if (e & decodeEndFlag) {
              take(e);
              end.Kind = fastEndOfBlock;
            } else {
              end.Kind = fastBadData;
            }
            break;
          }
        }

        // A length (20 bits at most, 31 in Deflate64), then its distance.
        const unsigned length = EntryValue(e, buf);
        take(e);
        if constexpr (Deflate64) refill();
        uint32_t d = distances(buf & DistanceMask);
        if (d & decodeExceptional) {
          if (!(d & decodeLinkFlag)) {
            end.Kind = fastBadData;
            break;
          }
          take(d);
          d = distances((d >> 16) + LowBits(buf, (d >> 8) & 15));
          if (d & decodeExceptional) {
            end.Kind = fastBadData;
            break;
          }
        }
        const unsigned distance = EntryValue(d, buf);
        take(d);
        e = literals[buf & LiteralMask];

        // A match that reaches the window's end (with the slack of its copy)
        // goes the careful way, which flushes the full window.
        if (length + FastSlack > WSize - pos) {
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
          // The words read may pass the source's end, so Deflate64, whose
          // ring is the whole window, keeps two words from it.
          const unsigned from = pos + WSize - distance;
          if (from + length + (Deflate64 ? FastSlack : 0) > WSize || from - pos < length + FastSlack) {
            end = {fastMatch, length, distance};
            break;
          }
          CopyByWords<16>(window + pos, window + from, length);
        }
        pos += length;
      }
    }

    const auto taken = static_cast<unsigned>(in - W.InPos);
    W.InPos = const_cast<uint8_t*>(in);
    W.InCount = static_cast<uint16_t>(W.InCount - taken);
    W.BytesToDecode -= taken;
    // The bits past the count go back to the input: the reader expects zeros there.
    B = {LowBits(buf, cnt), cnt};
    Pos = pos;
    return end;
  }

  // A match whose source lies before its copy, both inside the window.
  // Distances of a word or more go by whole words (see CopyByWords); a
  // distance of 1 repeats the byte before; shorter ones go byte by byte,
  // each byte read after the one a distance before it was stored.
  static void CopyWithinWindow(uint8_t* To, unsigned Distance, unsigned Length) {
    const uint8_t* from = To - Distance;
    if (Distance >= 16) {
      CopyByWords<16>(To, from, Length);
    } else if (Distance >= 8) {
      CopyByWords<8>(To, from, Length);
    } else if (Distance == 1) {
      std::memset(To, *from, Length);
    } else {
      for (unsigned i = 0; i < Length; ++i) To[i] = from[i];
    }
  }

  // Copies Length bytes by words of Word bytes, front to back, each read
  // whole before it is stored: the bytes of a byte-wise copy wherever the
  // source starts at least a word before the copy, or lies whole after what
  // the copy stores. The first two words are stored whatever the length (most
  // matches are short, and a loop that stops at once costs no mispredicted
  // branch), and the last word may run past the match: up to two words past
  // it are stored over. The bytes there are read first and put back, so that
  // nothing past the match changes: the window there still holds the oldest
  // bytes, which a distance of the full window reaches. Two words past the
  // match must lie inside the window.
  template <unsigned Word>
  static void CopyByWords(uint8_t* To, const uint8_t* From, unsigned Length) {
    using TWord = typename TWordOf<Word>::Type;
    TWord past0, past1, word;
    std::memcpy(&past0, To + Length, Word);
    std::memcpy(&past1, To + Length + Word, Word);
    std::memcpy(&word, From, Word);
    std::memcpy(To, &word, Word);
    std::memcpy(&word, From + Word, Word);
    std::memcpy(To + Word, &word, Word);
    for (unsigned done = 2 * Word; done < Length; done += Word) {
      std::memcpy(&word, From + done, Word);
      std::memcpy(To + done, &word, Word);
    }
    std::memcpy(To + Length, &past0, Word);
    std::memcpy(To + Length + Word, &past1, Word);
  }

  TCodecWorkArea& FWork;
  TBitReader FIn;
  TTables& FTables;
  unsigned FWinPos = 0;
};

template <bool Deflate64>
int RunInflate(TCodecWorkArea& W) {
  const std::unique_ptr<TTables> tables(new (std::nothrow) TTables);
  if (!tables) return inflateNoMemory;
  TInflater<Deflate64> inflater(W, *tables);
  try {
    return inflater.Run();
  } catch (const TInputExhausted&) {
    return inflateBadData;
  }
}

}  // namespace

int Inflate(TCodecWorkArea& W) { return RunInflate<false>(W); }

int Inflate64(TCodecWorkArea& W) { return RunInflate<true>(W); }

bool SetInflateBmi2(bool Use) {
  if (Use && !Bmi2Available()) return false;
  GPlainLoop.store(!Use, std::memory_order_relaxed);
  return true;
}

}  // namespace kp
