// Explode on hand-built streams (bad trees, matches before the first byte,
// data cut short) and all three legacy decoders on random bytes. Real
// imploded archives are checked in LegacyArchiveTest.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/zip/LegacyTestSupport.h"
#include "zip/codecs/LegacyMethods.h"

namespace {

using legacy_test::RunDecoder;
using legacy_test::TBitWriter;

// A tree of 64 codes of 6 bits: one count byte (4 bytes follow), then four
// times 16 codes of length 6.
const std::string Flat64 = "\x03\xF5\xF5\xF5\xF5";

// Shannon-Fano code of symbol K in a flat 64-code tree: the codes are
// assigned from the last symbol up (63 gets 000000), and sent most
// significant bit first.
void PutFlat(TBitWriter& W, unsigned K) {
  const unsigned code = 63 - K;
  for (int bit = 5; bit >= 0; --bit) W.Put((code >> bit) & 1, 1);
}

// Flags 0: 4K dictionary, no literal tree, so literals are 8 raw bits and
// lengths start at 2.
void PutLiteral(TBitWriter& W, char C) {
  W.Put(1, 1).Put(static_cast<unsigned char>(C), 8);
}
void PutMatch(TBitWriter& W, unsigned Distance, unsigned Length) {
  W.Put(0, 1).Put((Distance - 1) & 63, 6);
  PutFlat(W, (Distance - 1) >> 6);
  PutFlat(W, Length - 2);
}

int Explode0(kp::TCodecWorkArea& W) {
  return kp::Explode(W, 0);
}

TEST(Explode, BadTreesStopBeforeAnythingIsWritten) {
  struct TCase {
    const char* Name;
    std::string Trees;  // length tree, then distance tree
    int Code;
  };
  const TCase cases[] = {
      {"63 of 64 codes", "\x03\xF5\xF5\xF5\xE5" + Flat64, kp::legacyBadTree},
      {"65 of 64 codes", "\x04\xF5\xF5\xF5\xF5\x05" + Flat64, kp::legacyBadTree},
      {"distance tree of 63 codes", Flat64 + "\x03\xF5\xF5\xF5\xE5", kp::legacyBadTree},
      {"data ends inside a tree", Flat64 + "\x03\xF5\xF5", kp::legacyBadTree},
      {"64 codes of 7 bits leave half the space unused", "\x03\xF6\xF6\xF6\xF6" + Flat64,
       kp::legacyIncompleteTree},
      {"64 codes of 5 bits need twice the space", "\x03\xF4\xF4\xF4\xF4" + Flat64,
       kp::legacyOversubscribedTree},
  };
  for (const TCase& t : cases) {
    // Literals follow that would decode to something after a sound tree.
    TBitWriter items;
    for (char c : std::string("hello")) PutLiteral(items, c);
    const auto run = RunDecoder(t.Trees + items.Data(), 5, Explode0);
    EXPECT_EQ(run.Code, t.Code) << t.Name;
    EXPECT_EQ(run.Out, "") << t.Name;
  }
}

TEST(Explode, MatchesLiteralsAndTheBytesBeforeTheFirst) {
  TBitWriter items;
  PutLiteral(items, 'A');
  PutLiteral(items, 'B');
  PutMatch(items, 3, 6);           // one byte before the first (a zero), then AB0AB
  PutMatch(items, 2, 4);           // ABAB
  PutMatch(items, 64 * 2 + 5, 3);  // distance 133: a high distance code of 2; zeros again
  const std::string expected = std::string("AB\0AB\0AB", 8) + "ABAB" + std::string(3, '\0');
  const auto run = RunDecoder(Flat64 + Flat64 + items.Data(), expected.size(), Explode0);
  EXPECT_EQ(run.Code, kp::legacyOk);
  EXPECT_EQ(run.Out, expected);
}

TEST(Explode, DataThatEndsEarlyStops) {
  // Bytes enough to pass the window and the output buffer once, then the
  // data stops while the entry claims far more.
  TBitWriter items;
  std::mt19937 r(9);
  std::string expected;
  for (int i = 0; i < 40000; ++i) {
    const char c = static_cast<char>('a' + r() % 26);
    PutLiteral(items, c);
    expected += c;
  }
  const auto run = RunDecoder(Flat64 + Flat64 + items.Data(), 100000000, Explode0);
  EXPECT_EQ(run.Code, kp::legacyBadData);
  // What reached OutBuffer before the end is written; the rest of the window is not.
  EXPECT_EQ(run.Out, expected.substr(0, run.Out.size()));
  EXPECT_GE(run.Out.size(), 32768u);
}

TEST(LegacyDecoders, RandomBytesEndWithinTheirSize) {
  // Garbage must neither hang a decoder nor make one that stops by size
  // write past it; shrink stops only at the end of its data, and the file's
  // size limit stops it there.
  std::mt19937 r(77);
  for (int i = 0; i < 300; ++i) {
    std::string junk(r() % 3000, '\0');
    for (char& c : junk) c = static_cast<char>(r());
    if (i % 3 == 0 && junk.size() > 5)
      junk.replace(0, 5, Flat64);  // get past the first tree more often
    const size_t size = r() % 200000;
    const auto explode =
        RunDecoder(junk, size, [&](kp::TCodecWorkArea& W) { return kp::Explode(W, r() % 8); });
    EXPECT_FALSE(explode.TooBig) << i;
    const int factor = 1 + static_cast<int>(r() % 4);
    const auto reduce =
        RunDecoder(junk, size, [&](kp::TCodecWorkArea& W) { return kp::Unreduce(W, factor); });
    EXPECT_FALSE(reduce.TooBig) << i;
    RunDecoder(junk, size, kp::Unshrink);
  }
}

}  // namespace
