#pragma once
// Inflate's decode tables: a code set becomes a first-level table indexed by
// the next RootBits bits of input (least significant bit first) and, for
// longer codes, second-level tables after it in the same array. One 32-bit
// entry says all a decoder needs of a code at once: what the symbol is, how
// many bits its code takes, and for a length or distance its base and how
// many extra bits follow the code, so that one lookup and one shift finish a
// literal, a length or a distance.
#include <cstdint>

namespace kp {

// An entry's layout:
//   bits 0-4    bits the entry consumes: its code and the extra bits after it
//   bits 8-11   bits of the code alone (of a link: the width of its sub-table)
//   bits 12-15  what the entry is (the flags below)
//   bits 16-31  the literal byte, the length or distance base, or where a
//               link's sub-table starts
// Bits 5-7 are zero, so that the entry itself may serve as a shift count.
enum : uint32_t {
  decodeLiteral = 0x1000,
  decodeEndFlag = 0x2000,
  decodeLinkFlag = 0x4000,
  decodeExceptional = 0x8000,  // a link, the end of a block, or no symbol at all
  decodeEndOfBlock = decodeEndFlag | decodeExceptional,
  decodeLink = decodeLinkFlag | decodeExceptional,
  decodeInvalid = decodeExceptional,
};

// What a symbol stands for, before its code is known: the flags and the value
// (bits 12-31 of the entry) and, in bits 0-4, the extra bits that follow it.
inline constexpr uint32_t DecodeSymbol(uint32_t Flags, uint32_t Value, uint32_t ExtraBits) {
  return Value << 16 | Flags | ExtraBits;
}

// Bits an entry consumes; the entry's value plus the extra bits its code is
// followed by in Bits (which holds at least that many).
inline unsigned EntryBits(uint32_t Entry) { return Entry & 31; }
inline unsigned EntryValue(uint32_t Entry, uint64_t Bits) {
  const unsigned all = Entry & 31;
  const uint64_t mine = Bits & ((uint64_t{1} << all) - 1);
  return (Entry >> 16) + static_cast<unsigned>(mine >> ((Entry >> 8) & 15));
}

// Largest table for Count symbols with a first level of RootBits bits: each
// code longer than that opens at most one sub-table, of at most the longest
// code's remaining 15 - RootBits bits.
inline constexpr unsigned DecodeTableSize(unsigned RootBits, unsigned Count) {
  return (1u << RootBits) + Count * (1u << (15 - RootBits));
}

enum : int { decodeComplete = 0, decodeIncomplete = 1, decodeOversubscribed = 2 };

// Builds the table for Count code lengths (0 = symbol unused, at most 15)
// into Table, which holds DecodeTableSize(RootBits, Count) entries; Symbols
// gives what each symbol stands for (DecodeSymbol). Slots no code reaches say
// decodeInvalid. Returns decodeOversubscribed (the table is then left as it
// is), decodeIncomplete for a set that leaves codes unused (one 1-bit code and
// a set of no codes count as complete; the table is built either way), or
// decodeComplete.
int BuildDecodeTable(const uint8_t* Lengths, unsigned Count, const uint32_t* Symbols,
                     unsigned RootBits, uint32_t* Table);

}  // namespace kp
