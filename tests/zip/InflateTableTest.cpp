// Inflate's decode tables alone: every code of a set, written as RFC 1951
// 3.2.2 assigns canonical codes, leads to its own symbol and says how many
// bits it takes, at every first-level width; slots no code reaches say so;
// over-subscribed and incomplete sets are told apart as inflate needs.
#include "zip/codecs/InflateTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

// The canonical code of each symbol (RFC 1951 3.2.2), most significant bit first.
std::vector<unsigned> CanonicalCodes(const std::vector<uint8_t>& Lengths) {
  unsigned count[16] = {}, next[16] = {};
  for (uint8_t len : Lengths) ++count[len];
  count[0] = 0;
  for (unsigned len = 1, code = 0; len < 16; ++len) {
    code = (code + count[len - 1]) << 1;
    next[len] = code;
  }
  std::vector<unsigned> codes(Lengths.size());
  for (size_t s = 0; s < Lengths.size(); ++s)
    if (Lengths[s] != 0) codes[s] = next[Lengths[s]]++;
  return codes;
}

// The code as the decoder sees it: its first bit lowest.
unsigned Reversed(unsigned Code, unsigned Length) {
  unsigned r = 0;
  for (unsigned i = 0; i < Length; ++i) r |= ((Code >> (Length - 1 - i)) & 1) << i;
  return r;
}

// A complete set of Count codes of at most 15 bits: leaves of a binary tree
// split at random, given to the symbols in random order (Unused symbols more
// get no code).
std::vector<uint8_t> RandomCompleteSet(std::mt19937& Random, unsigned Count, unsigned Unused) {
  std::vector<uint8_t> leaves{0};
  while (leaves.size() < Count) {
    const size_t i = Random() % leaves.size();
    if (leaves[i] == 15) continue;
    ++leaves[i];
    leaves.push_back(leaves[i]);
  }
  leaves.resize(Count + Unused, 0);
  std::shuffle(leaves.begin(), leaves.end(), Random);
  return leaves;
}

// Looks up Bits as a decoder does: the first level, then a linked second one.
uint32_t Lookup(const std::vector<uint32_t>& Table, unsigned RootBits, uint64_t Bits, unsigned& Taken) {
  uint32_t e = Table[Bits & ((1u << RootBits) - 1)];
  Taken = 0;
  if (e & kp::decodeLinkFlag) {
    Taken = kp::EntryBits(e);
    const unsigned subBits = (e >> 8) & 15;
    e = Table[(e >> 16) + ((Bits >> RootBits) & ((1u << subBits) - 1))];
  }
  return e;
}

TEST(InflateTable, EveryCodeFindsItsSymbol) {
  std::mt19937 random(1951);
  std::vector<std::pair<std::string, std::vector<uint8_t>>> sets;
  std::vector<uint8_t> fixed(288, 8);
  std::fill(fixed.begin() + 144, fixed.begin() + 256, 9);
  std::fill(fixed.begin() + 256, fixed.begin() + 280, 7);
  sets.push_back({"fixed literal/length codes", fixed});
  sets.push_back({"two 1-bit codes", {1, 0, 1}});
  sets.push_back({"one code of each length and two of 15 bits",
                  {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 15}});
  for (int i = 0; i < 40; ++i)
    sets.push_back({"random set " + std::to_string(i),
                    RandomCompleteSet(random, 2 + random() % 250, random() % 3 == 0 ? random() % 30 : 0)});
  for (const auto& [name, lengths] : sets) {
    const std::vector<unsigned> codes = CanonicalCodes(lengths);
    std::vector<uint32_t> symbols(lengths.size());
    for (uint32_t s = 0; s < symbols.size(); ++s) symbols[s] = kp::DecodeSymbol(0, s, s % 14);
    for (unsigned root : {7u, 8u, 10u, 11u}) {
      SCOPED_TRACE(name + ", first level of " + std::to_string(root) + " bits");
      std::vector<uint32_t> table(kp::DecodeTableSize(root, static_cast<unsigned>(lengths.size())));
      ASSERT_EQ(kp::BuildDecodeTable(lengths.data(), static_cast<unsigned>(lengths.size()), symbols.data(),
                                     root, table.data()),
                kp::decodeComplete);
      for (uint32_t s = 0; s < lengths.size(); ++s) {
        if (lengths[s] == 0) continue;
        // The code, then bits of whatever follows it.
        const uint64_t bits = Reversed(codes[s], lengths[s]) | uint64_t{random()} << lengths[s];
        unsigned taken = 0;
        const uint32_t e = Lookup(table, root, bits, taken);
        ASSERT_FALSE(e & kp::decodeExceptional) << "symbol " << s;
        EXPECT_EQ(e >> 16, s);
        EXPECT_EQ(taken + ((e >> 8) & 15), lengths[s]) << "code bits of symbol " << s;
        EXPECT_EQ(taken + kp::EntryBits(e), lengths[s] + s % 14) << "code and extra bits of symbol " << s;
      }
    }
  }
}

// What each kind of set gives, and that the slots of an incomplete set no
// code reaches say there is no symbol.
TEST(InflateTable, SetsThatAreNotComplete) {
  struct TCase {
    const char* Name;
    std::vector<uint8_t> Lengths;
    int Result;
  };
  const TCase cases[] = {
      {"no code at all", {0, 0, 0}, kp::decodeComplete},
      {"one 1-bit code (a lone distance code)", {0, 1, 0}, kp::decodeComplete},
      {"a 1-bit and a 2-bit code", {1, 2}, kp::decodeIncomplete},
      {"thirty 5-bit codes (the fixed distance codes)", std::vector<uint8_t>(30, 5), kp::decodeIncomplete},
      {"one 15-bit code", {15}, kp::decodeIncomplete},
      {"three 1-bit codes", {1, 1, 1}, kp::decodeOversubscribed},
      {"a 1-bit code and three 2-bit codes", {1, 2, 2, 2}, kp::decodeOversubscribed},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const unsigned count = static_cast<unsigned>(c.Lengths.size());
    std::vector<uint32_t> symbols(count);
    for (uint32_t s = 0; s < count; ++s) symbols[s] = kp::DecodeSymbol(0, s, 0);
    const unsigned root = 8;
    std::vector<uint32_t> table(kp::DecodeTableSize(root, count), 0x12345678u);  // no stale entry may stay
    EXPECT_EQ(kp::BuildDecodeTable(c.Lengths.data(), count, symbols.data(), root, table.data()), c.Result);
    if (c.Result == kp::decodeOversubscribed) continue;
    // Every bit pattern finds the symbol whose code it starts with, or none.
    const std::vector<unsigned> codes = CanonicalCodes(c.Lengths);
    for (uint64_t bits = 0; bits < (1u << 15); ++bits) {
      unsigned taken = 0;
      const uint32_t e = Lookup(table, root, bits, taken);
      int expected = -1;
      for (uint32_t s = 0; s < count; ++s)
        if (c.Lengths[s] != 0 && (bits & ((1u << c.Lengths[s]) - 1)) == Reversed(codes[s], c.Lengths[s]))
          expected = static_cast<int>(s);
      if (expected < 0) {
        ASSERT_EQ(e, kp::decodeInvalid) << "bits " << bits;
      } else {
        ASSERT_EQ(e >> 16, static_cast<uint32_t>(expected)) << "bits " << bits;
      }
    }
  }
}

}  // namespace
