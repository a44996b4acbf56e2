#include "zip/codecs/InflateTable.h"

#include <cstring>

namespace kp {

namespace {

constexpr unsigned MaxBits = 15;     // longest code Deflate allows
constexpr unsigned MaxCodes = 288;   // largest set: the fixed literal/length codes

}  // namespace

int BuildDecodeTable(const uint8_t* Lengths, unsigned Count, const uint32_t* Symbols,
                     unsigned RootBits, uint32_t* Table) {
  const unsigned rootSize = 1u << RootBits;
  if (Count > MaxCodes) return decodeOversubscribed;

  // Count the codes of each length.
  unsigned count[MaxBits + 1] = {};
  for (unsigned i = 0; i < Count; ++i) {
    if (Lengths[i] > MaxBits) return decodeOversubscribed;
    ++count[Lengths[i]];
  }
  unsigned longest = MaxBits;
  while (longest > 0 && count[longest] == 0) --longest;

  // Codes left unused at each length; below zero the set is over-subscribed.
  int unused = 1;
  for (unsigned len = 1; len <= MaxBits; ++len) {
    unused = unused * 2 - static_cast<int>(count[len]);
    if (unused < 0) return decodeOversubscribed;
  }
  const int result = (longest <= 1 || unused == 0) ? decodeComplete : decodeIncomplete;

  if (longest == 0) {
    for (unsigned i = 0; i < rootSize; ++i) Table[i] = decodeInvalid;
    return result;
  }

  // Symbols in canonical order: by length, then by symbol.
  unsigned offset[MaxBits + 2] = {};
  for (unsigned len = 1; len <= MaxBits; ++len) offset[len + 1] = offset[len] + count[len];
  uint16_t sorted[MaxCodes];
  for (unsigned s = 0; s < Count; ++s)
    if (Lengths[s] != 0) sorted[offset[Lengths[s]]++] = static_cast<uint16_t>(s);

  // The first level is built by doubling: the codes of each length len go
  // into the first 2^len slots, which are copied to the next 2^len before
  // the longer codes come, and so on up to the first level's width; a slot's
  // low len bits are the code. Slots no code reaches (an incomplete set's)
  // say so from the start.
  Table[0] = Table[1] = decodeInvalid;
  unsigned filled = 2;  // the slots that hold the table of the lengths so far
  auto doubleUpTo = [&](unsigned Size) {
    for (; filled < Size; filled *= 2) std::memcpy(Table + filled, Table, filled * sizeof *Table);
  };

  // Walk the codes in increasing order. The code is kept bit-reversed because
  // the table is indexed by bits in the order they arrive.
  unsigned code = 0;
  unsigned next = rootSize;        // where the next sub-table goes
  unsigned subStart = 0;           // the open sub-table and its width
  unsigned subBits = 0;
  unsigned subPrefix = rootSize;   // the root bits that lead to it (none yet)
  const uint16_t* symbol = sorted;
  for (unsigned len = 1; len <= longest; ++len) {
    doubleUpTo(len <= RootBits ? 1u << len : rootSize);
    for (; count[len] > 0; --count[len], ++symbol) {
      const uint32_t entry = Symbols[*symbol] + len + (len << 8);
      if (len <= RootBits) {
        Table[code] = entry;
      } else {
        const unsigned prefix = code & (rootSize - 1);
        if (prefix != subPrefix) {
          // A new sub-table: as wide as the codes still to come under this
          // prefix need, which the counts of the lengths left tell.
          subBits = len - RootBits;
          int left = 1 << subBits;
          while (subBits + RootBits < longest) {
            left -= static_cast<int>(count[subBits + RootBits]);
            if (left <= 0) break;
            ++subBits;
            left <<= 1;
          }
          subStart = next;
          subPrefix = prefix;
          next += 1u << subBits;
          if (unused != 0)
            for (unsigned j = subStart; j < next; ++j) Table[j] = decodeInvalid;
          Table[prefix] = DecodeSymbol(decodeLink, subStart, 0) + RootBits + (subBits << 8);
        }
        const unsigned codeBits = len - RootBits;
        const uint32_t subEntry = Symbols[*symbol] + codeBits + (codeBits << 8);
        for (unsigned j = code >> RootBits; j < (1u << subBits); j += 1u << codeBits)
          Table[subStart + j] = subEntry;
      }
      // Next code: increment in reversed bit order.
      unsigned bit = 1u << (len - 1);
      while (code & bit) {
        code ^= bit;
        bit >>= 1;
      }
      code ^= bit;
    }
  }
  doubleUpTo(rootSize);
  return result;
}

}  // namespace kp
