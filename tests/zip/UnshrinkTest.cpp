// Unshrink on hand-built code streams: each case lists the codes with their
// widths as the compressor would send them. Real shrunk archives are checked
// in LegacyArchiveTest.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tests/zip/LegacyTestSupport.h"
#include "zip/codecs/LegacyMethods.h"

namespace {

using legacy_test::RunDecoder;
using legacy_test::TBitWriter;

// (code, width) pairs.
std::string Codes(const std::vector<std::pair<unsigned, unsigned>>& List) {
  TBitWriter w;
  for (const auto& [code, width] : List) w.Put(code, width);
  return w.Data();
}

constexpr unsigned a = 'a', b = 'b', c = 'c', z = 'z';

struct TShrinkCase {
  const char* Name;
  std::string Stream;
  std::string Expected;
  int Code;
};

TEST(Unshrink, CodeStreams) {
  const TShrinkCase cases[] = {
      {"one 9-bit code is one byte", Codes({{'A', 9}}), "A", kp::legacyOk},
      {"no code at all", "", "", kp::legacyOk},
      // 257 is used in the step that defines it: "a" followed by its own first byte.
      {"a code used as it is defined", Codes({{a, 9}, {257, 9}}), "aaa", kp::legacyOk},
      // 257 = ab, 258 = bc; 258 then 257 again.
      {"codes for strings", Codes({{a, 9}, {b, 9}, {c, 9}, {258, 9}, {257, 9}}), "abcbcab",
       kp::legacyOk},
      // After 256, 1 the codes are 10 bits wide: 'B' read as 9 bits would be
      // 'B' with the low bit of the next code lost.
      {"256 then 1 widens the codes",
       Codes({{'A', 9}, {256, 9}, {1, 9}, {'B', 10}, {'C', 10}, {257, 10}}), "ABCAB", kp::legacyOk},
      // 257 = ab, 258 = bc, 259 = ca, 260 = aba (257 + a). The clear frees the
      // leaves 258, 259 and 260 but keeps 257, the prefix of 260; the next code
      // defined, 257 + z = abz, takes 258, the lowest freed number.
      {"256 then 2 frees the leaves",
       Codes({{a, 9},
              {b, 9},
              {c, 9},
              {257, 9},
              {257, 9},
              {256, 9},
              {2, 9},
              {z, 9},
              {258, 9},
              {257, 9}}),
       "abcababzabzab", kp::legacyOk},
      // Any other value after 256 does nothing.
      {"256 then 3 is ignored", Codes({{a, 9}, {256, 9}, {3, 9}, {b, 9}, {257, 9}}), "abab",
       kp::legacyOk},
      // Four widenings reach 13 bits; a fifth would be 14: the data is bad,
      // and what was decoded before it is still written.
      {"a code size above 13 stops",
       Codes({{'A', 9},
              {256, 9},
              {1, 9},
              {256, 10},
              {1, 10},
              {256, 11},
              {1, 11},
              {256, 12},
              {1, 12},
              {'B', 13},
              {256, 13},
              {1, 13},
              {'C', 14}}),
       "AB", kp::legacyBadData},
      {"the first code must be a byte", Codes({{300, 9}, {a, 9}}), "", kp::legacyBadData},
      // A cut stream: the second code has only 7 of its 9 bits.
      {"a code cut short ends the data", Codes({{a, 9}, {b, 9}}).substr(0, 2), "a", kp::legacyOk},
  };
  for (const TShrinkCase& t : cases) {
    const auto run = RunDecoder(t.Stream, 1000, kp::Unshrink);
    EXPECT_EQ(run.Code, t.Code) << t.Name;
    EXPECT_EQ(run.Out, t.Expected) << t.Name;
  }
}

// A shrink compressor for the round trip below: greedy LZW with codes handed
// out lowest free first and 256, 1 once the highest code in use no longer fits
// the width. When the table is full it sends 256, 2 after the next single-byte
// code, then defines that byte's new code in the lowest freed number, as the
// decoder does; after a longer string the string's own code could be among
// the freed leaves.
class TShrinker {
 public:
  std::string Compress(const std::string& Data) {
    if (Data.empty()) return "";
    unsigned w = static_cast<unsigned char>(Data[0]);
    for (size_t i = 1; i < Data.size(); ++i) {
      const unsigned char ch = static_cast<unsigned char>(Data[i]);
      const auto found = FCodes.find(Key(w, ch));
      if (found != FCodes.end()) {
        w = found->second;
        continue;
      }
      Emit(w);
      if (FNextFree == 8192 && w < 256) {
        Emit(256);
        Emit(2);
        Clear();
      }
      if (FNextFree < 8192) {
        Define(FNextFree, w, ch);
        do ++FNextFree;
        while (FNextFree < 8192 && FPrefix[FNextFree] >= 0);
      }
      while (FWidth < 13 && FHighest >= (1u << FWidth)) {
        Emit(256);
        Emit(1);
        ++FWidth;
      }
      w = ch;
    }
    Emit(w);
    return FOut.Data();
  }
  int Clears = 0;
  unsigned WidestCode() const { return FWidth; }

 private:
  static uint32_t Key(unsigned Prefix, unsigned char Suffix) { return Prefix << 8 | Suffix; }
  void Define(unsigned Code, unsigned Prefix, unsigned char Suffix) {
    FPrefix[Code] = static_cast<int>(Prefix);
    FSuffix[Code] = Suffix;
    FCodes[Key(Prefix, Suffix)] = Code;
    if (Code > FHighest) FHighest = Code;
  }
  void Emit(unsigned Code) { FOut.Put(Code, FWidth); }
  void Clear() {
    ++Clears;
    std::vector<bool> isPrefix(8192);
    for (unsigned i = 257; i < 8192; ++i)
      if (FPrefix[i] >= 0) isPrefix[static_cast<unsigned>(FPrefix[i])] = true;
    for (unsigned i = 257; i < 8192; ++i)
      if (FPrefix[i] >= 0 && !isPrefix[i]) {
        FCodes.erase(Key(static_cast<unsigned>(FPrefix[i]), FSuffix[i]));
        FPrefix[i] = -1;
      }
    FNextFree = 257;
    while (FNextFree < 8192 && FPrefix[FNextFree] >= 0) ++FNextFree;
  }

  std::vector<int> FPrefix = std::vector<int>(8192, -1);
  std::vector<unsigned char> FSuffix = std::vector<unsigned char>(8192);
  std::unordered_map<uint32_t, unsigned> FCodes;
  unsigned FNextFree = 257;
  unsigned FHighest = 256;
  unsigned FWidth = 9;
  legacy_test::TBitWriter FOut;
};

TEST(Unshrink, RoundTripsThroughWideningAndPartialClears) {
  // Varied text with fresh numbers keeps defining codes, so the codes widen
  // to 13 bits and the table fills and is partly cleared several times.
  std::mt19937 r(5);
  std::string data;
  const char* words[] = {"pump ", "tank ", "nozzle ", "litre ", "receipt ", "shift ", "diesel "};
  while (data.size() < 200000) {
    const unsigned kind = r() % 16;
    if (kind < 4)
      data += std::to_string(r() % 100000) + " ";
    else if (kind < 6)
      data += static_cast<char>(r() % 256);  // a new pair now and then
    else
      data += words[r() % 7];
  }
  TShrinker shrinker;
  const std::string packed = shrinker.Compress(data);
  ASSERT_GE(shrinker.Clears, 2);
  ASSERT_EQ(shrinker.WidestCode(), 13u);
  const auto run = RunDecoder(packed, data.size(), kp::Unshrink);
  EXPECT_EQ(run.Code, kp::legacyOk);
  EXPECT_FALSE(run.TooBig);
  EXPECT_TRUE(run.Out == data)
      << "first difference at "
      << std::mismatch(run.Out.begin(), run.Out.end(), data.begin(), data.end()).first -
             run.Out.begin();
}

}  // namespace
