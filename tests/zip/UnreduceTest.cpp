// Unreduce: no tool here writes reduced data and the one real archive uses
// factor 4, so a small reduce compressor made after the ZIP application note
// checks every factor by round trips; hand-built streams show single rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tests/zip/LegacyTestSupport.h"
#include "zip/codecs/LegacyMethods.h"

namespace {

using legacy_test::RunDecoder;
using legacy_test::TBitWriter;

constexpr unsigned char DLE = 144;

unsigned IndexBits(size_t N) {  // bits of an index into a follower set of N members
  unsigned bits = 1;
  while ((1u << bits) < N) ++bits;
  return bits;
}

// Follower sets and the bit coding of the bytes that the state machine reads.
std::string FollowerCode(const std::vector<std::string>& Sets, const std::string& Bytes) {
  TBitWriter w;
  for (int x = 255; x >= 0; --x) w.Put(static_cast<unsigned>(Sets[x].size()), 6).Bytes(Sets[x]);
  unsigned char previous = 0;
  for (unsigned char b : Bytes) {
    const std::string& set = Sets[previous];
    const size_t at = set.find(static_cast<char>(b));
    if (set.empty())
      w.Put(b, 8);
    else if (at == std::string::npos)
      w.Put(1, 1).Put(b, 8);
    else
      w.Put(0, 1).Put(static_cast<unsigned>(at), IndexBits(set.size()));
    previous = b;
  }
  return w.Data();
}

std::vector<std::string> NoSets() {
  return std::vector<std::string>(256);
}

// A reduce compressor: greedy matches within the factor's reach, DLE escapes,
// and follower sets of the most frequent followers, of sizes that vary with
// the byte so that every index width is used.
std::string Reduce(const std::string& Data, int Factor) {
  const unsigned lengthMask = 127u >> (Factor - 1);
  const unsigned shift = 8 - Factor;
  const size_t maxDistance = 256u << Factor;
  const size_t maxCount = lengthMask + 255 + 3;

  std::string bytes;                             // what the state machine reads
  std::map<uint32_t, std::vector<size_t>> seen;  // 3-byte prefix -> positions
  auto key = [&](size_t i) {
    return static_cast<uint32_t>(static_cast<unsigned char>(Data[i])) << 16 |
           static_cast<unsigned char>(Data[i + 1]) << 8 | static_cast<unsigned char>(Data[i + 2]);
  };
  for (size_t i = 0; i < Data.size();) {
    size_t bestCount = 0, bestDistance = 0;
    if (i + 3 <= Data.size()) {
      auto& positions = seen[key(i)];
      for (auto p = positions.rbegin(); p != positions.rend() && i - *p <= maxDistance; ++p) {
        size_t n = 0;
        while (n < maxCount && i + n < Data.size() && Data[*p + n] == Data[i + n]) ++n;
        // V = 0 would read as an escaped DLE: a match of 3 within 256 bytes
        // cannot be sent.
        if (n == 3 && i - *p <= 256) continue;
        if (n > bestCount) bestCount = n, bestDistance = i - *p;
      }
    }
    const size_t step = bestCount >= 3 ? bestCount : 1;
    for (size_t k = i; k < i + step; ++k)
      if (k + 3 <= Data.size()) seen[key(k)].push_back(k);
    if (bestCount >= 3) {
      const unsigned length = static_cast<unsigned>(bestCount - 3);
      const unsigned high = static_cast<unsigned>((bestDistance - 1) >> 8);
      bytes += static_cast<char>(DLE);
      bytes += static_cast<char>(high << shift | std::min(length, lengthMask));
      if (length >= lengthMask) bytes += static_cast<char>(length - lengthMask);
      bytes += static_cast<char>((bestDistance - 1) & 0xFF);
    } else {
      bytes += Data[i];
      if (static_cast<unsigned char>(Data[i]) == DLE) bytes += '\0';
    }
    i += step;
  }

  // Follower sets: the most frequent followers of each byte.
  std::vector<std::map<unsigned char, int>> counts(256);
  unsigned char previous = 0;
  for (unsigned char b : bytes) ++counts[previous][b], previous = b;
  const size_t sizes[] = {0, 1, 2, 3, 4, 5, 8, 9, 16, 17, 32, 33, 63};
  std::vector<std::string> sets(256);
  for (unsigned x = 0; x < 256; ++x) {
    std::vector<std::pair<int, unsigned char>> order;
    for (auto [b, n] : counts[x]) order.push_back({-n, b});
    std::sort(order.begin(), order.end());
    for (size_t k = 0; k < order.size() && k < sizes[x % 13]; ++k)
      sets[x] += static_cast<char>(order[k].second);
  }
  return FollowerCode(sets, bytes);
}

std::string Sample(size_t Size, unsigned Seed) {
  std::mt19937 r(Seed);
  std::string s;
  const char* words[] = {"pump ", "tank ", "nozzle ", "litre ", "shift ", "\x90\x90 ", "diesel "};
  while (s.size() < Size) {
    switch (r() % 8) {
      case 0:  // runs: distance 1, long matches
        s += std::string(r() % 700, static_cast<char>(r()));
        break;
      case 1:
        for (int i = r() % 40; i > 0; --i) s += static_cast<char>(r());
        break;
      case 2:
        s += s.substr(s.size() - std::min<size_t>(s.size(), r() % 5000), r() % 400);
        break;
      default:
        s += words[r() % 7];
    }
  }
  s.resize(Size);
  return s;
}

TEST(Unreduce, RoundTripsAtEveryFactor) {
  // 70000 bytes: the 16K window wraps four times and the output passes 16000.
  for (int factor = 1; factor <= 4; ++factor) {
    const std::string data = Sample(70000, 40 + factor);
    const std::string packed = Reduce(data, factor);
    ASSERT_LT(packed.size(), data.size()) << "factor " << factor;
    const auto run = RunDecoder(packed, data.size(),
                                [&](kp::TCodecWorkArea& W) { return kp::Unreduce(W, factor); });
    EXPECT_EQ(run.Code, kp::legacyOk) << "factor " << factor;
    EXPECT_FALSE(run.TooBig);
    EXPECT_TRUE(run.Out == data)
        << "factor " << factor << ": first difference at "
        << std::mismatch(run.Out.begin(), run.Out.end(), data.begin(), data.end()).first -
               run.Out.begin();
  }
}

struct TReduceCase {
  const char* Name;
  int Factor;
  std::string Bytes;  // what the state machine reads, sent with no follower sets
  std::string Expected;
};

std::string Repeat(const std::string& Pattern, size_t Size) {
  std::string s;
  while (s.size() < Size) s += Pattern;
  return s.substr(0, Size);
}

TEST(Unreduce, StateMachine) {
  const TReduceCase cases[] = {
      {"144 then 0 is the byte 144", 4, std::string("\x90\x00", 2), "\x90"},
      // Factor 1: V = 0x7F has the longest length in it (127), so 0x10 adds
      // 16: (127 + 16) + 3 = 146 bytes from distance 0 * 256 + 5 + 1 = 6.
      {"factor 1, longest length", 1, std::string("abcdef\x90\x7F\x10\x05", 10),
       Repeat("abcdef", 152)},
      // Factor 4: V = 0x32 is length 2 (5 bytes), distance 3 * 256 + 0x0B + 1 = 780.
      {"factor 4, far distance", 4, Repeat("0123456789", 800) + "\x90\x32\x0B",
       Repeat("0123456789", 805)},
      // V = 3: 6 bytes from distance 3, from the third byte: one byte before
      // the first, which reads as zero, not as what the window held before.
      {"a match before the first byte gives zeros", 4, std::string("AB\x90\x03\x02", 5),
       std::string("AB\0AB\0AB", 8)},
  };
  for (const TReduceCase& t : cases) {
    const auto run =
        RunDecoder(FollowerCode(NoSets(), t.Bytes), t.Expected.size(),
                   [&](kp::TCodecWorkArea& W) { return kp::Unreduce(W, t.Factor); });
    EXPECT_EQ(run.Code, kp::legacyOk) << t.Name;
    EXPECT_EQ(run.Out, t.Expected) << t.Name;
  }
}

TEST(Unreduce, FollowerSets) {
  // 'a' follows 0 (the byte before the first) and 'b'..'d' follow 'a'; the
  // set of 'a' has three members, so its indexes take 2 bits; 'z' is not a
  // member and goes as a 1 bit and 8 raw bits.
  std::vector<std::string> sets = NoSets();
  sets[0].append("a");  // appended: assigning trips a false -Wrestrict alarm at -O3
  sets['a'].append("dcb");
  const std::string stream = FollowerCode(sets, "abadazq");
  const auto run =
      RunDecoder(stream, 7, [](kp::TCodecWorkArea& W) { return kp::Unreduce(W, 2); });
  EXPECT_EQ(run.Code, kp::legacyOk);
  EXPECT_EQ(run.Out, "abadazq");
  // The whole stream: 256 set lengths (1536 bits), 8 + 24 bits of members,
  // then a = 0+0 (2 bits), b = 0+10 (3), a (8, 'b' has no set), d = 0+00,
  // a (8), z = 1+8, q (8): 41 bits.
  EXPECT_EQ(stream.size(), (1536 + 32 + 41 + 7) / 8);
}

TEST(Unreduce, DataThatEndsEarlyStops) {
  // The entry claims far more than its data holds: decoding stops where the
  // data ends instead of running on to the stated size on zero bits.
  const std::string data = Sample(5000, 3);
  const std::string packed = Reduce(data, 3);
  for (size_t cut : {size_t{0}, size_t{100}, packed.size() / 2, packed.size() - 1}) {
    const auto run = RunDecoder(packed.substr(0, cut), 100000000,
                                [](kp::TCodecWorkArea& W) { return kp::Unreduce(W, 3); });
    EXPECT_EQ(run.Code, kp::legacyBadData) << cut;
    EXPECT_LE(run.Out.size(), data.size()) << cut;
    EXPECT_EQ(run.Out, data.substr(0, run.Out.size())) << cut;
  }
}

}  // namespace
