// The shared routines: percentages, DOS date-time repair, string parts.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "zip/KpLib.h"

using namespace kp;

namespace {

// Packs an MS-DOS date-time, as the repair routine takes it: year minus 1980 in bits 25 and up,
// month in 21 to 24, day in 16 to 20, hour in 11 to 15, minute in 5 to 10, and seconds halved in 0
// to 4. For example, Dos(1980, 1, 1, 0, 0, 0) is (1 << 21) | (1 << 16). Fields are not masked, so
// callers may pass out-of-range values such as hour 31 to build broken inputs.
constexpr uint32_t Dos(int y, int mo, int d, int h, int mi, int s2) {
  return (uint32_t(y - 1980) << 25) | (uint32_t(mo) << 21) | (uint32_t(d) << 16) | (uint32_t(h) << 11) |
         (uint32_t(mi) << 5) | uint32_t(s2);
}

TEST(KpLib, Percentages) {
  // Rows give the expected rules. A total of zero or less, or a negative done, gives 0. Done
  // beyond total stops at 100. Halves round to even: 1/200 is 0.5 and gives 0, 3/200 is 1.5 and
  // gives 2, and 5/200 is 2.5 and gives 2.
  const struct { int32_t total, done; int percent; } cases[] = {
      {0, 5, 0}, {-3, 5, 0}, {100, -7, 0}, {200, 1, 0}, {200, 3, 2}, {200, 5, 2}, {10, 20, 100}, {3, 1, 33}, {3, 2, 67},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PercentOf(c.total, c.done), c.percent) << c.total << " " << c.done;
    // The 32-bit and 64-bit routines must give the same answer on every row.
    EXPECT_EQ(PercentOf64(c.total, c.done), c.percent) << c.total << " " << c.done;
  }
  EXPECT_EQ(PercentOf64(int64_t{1} << 40, int64_t{1} << 39), 50);
  // Ties to even, and the ties' neighbours, at 64-bit sizes.
  const int64_t big = int64_t{200} << 40;
  // 5/200 is exactly 2.5, a tie that goes to the even 2. One unit more puts it just above the tie
  // and it rounds up to 3.
  EXPECT_EQ(PercentOf64(big, int64_t{5} << 40), 2);
  EXPECT_EQ(PercentOf64(big, (int64_t{5} << 40) + 1), 3);
  // 7/200 is the tie 3.5, which goes to the even 4; one unit less falls below the tie and gives 3.
  EXPECT_EQ(PercentOf64(big, int64_t{7} << 40), 4);
  EXPECT_EQ(PercentOf64(big, (int64_t{7} << 40) - 1), 3);
  // Here done * 100 would not fit in int64_t, so these two rows pin the results at the type's
  // limit.
  EXPECT_EQ(PercentOf64(INT64_MAX, INT64_MAX / 2), 50);
  EXPECT_EQ(PercentOf64(INT64_MAX, INT64_MAX - 1), 100);
}

// The percentages are those of extended floating point, rounded to even.
TEST(KpLib, PercentagesAsExtendedPrecisionRoundsThem) {
  // The fixed seed makes the 200000 draws the same on every run.
  std::mt19937_64 random(7);
  for (int i = 0; i < 200000; ++i) {
    // The shift is 2 to 63 bits, so totals run from 1 or 2 up to just under 2^62 and cover every
    // magnitude.
    const int64_t total = static_cast<int64_t>(random() >> (2 + random() % 62)) + 1;
    // Done goes up to total + total/8, so about one draw in nine lies past the total and checks
    // the clamp at 100.
    const int64_t done = static_cast<int64_t>(random() % static_cast<uint64_t>(total + total / 8 + 1));
    // The reference value: std::nearbyint in the default rounding mode rounds halves to even.
    const long double exact = std::nearbyint(static_cast<long double>(done) * 100.0L / total);
    ASSERT_EQ(PercentOf64(total, done), exact > 100 ? 100 : static_cast<int>(exact)) << total << " " << done;
    // The 32-bit routine is compared only where both values fit in int32_t.
    if (total <= INT32_MAX && done <= INT32_MAX) {
      ASSERT_EQ(PercentOf(static_cast<int32_t>(total), static_cast<int32_t>(done)), PercentOf64(total, done));
    }
  }
}

TEST(KpLib, RepairDosDateTime) {
  // Each bad field is pulled to its nearest valid value. A year of 2107, the field's largest,
  // becomes 2099, and an all-zero word becomes midnight, 1 January 1980.
  const struct { uint32_t in, out; } cases[] = {
      {Dos(2021, 5, 17, 13, 45, 10), Dos(2021, 5, 17, 13, 45, 10)},  // valid: bit for bit
      {Dos(2021, 5, 17, 31, 45, 10), Dos(2021, 5, 17, 24, 45, 10)},  // hour 31 -> 24
      {Dos(2021, 0, 0, 1, 2, 3), Dos(2021, 1, 1, 1, 2, 3)},          // month, day 0 -> 1
      {Dos(2021, 13, 0, 0, 0, 0), Dos(2021, 12, 1, 0, 0, 0)},
      {Dos(2021, 5, 5, 10, 63, 30), Dos(2021, 5, 5, 10, 59, 29)},    // 60 s -> 59, stored as 29
      {Dos(2107, 5, 5, 0, 0, 0), Dos(2099, 5, 5, 0, 0, 0)},
      {0, Dos(1980, 1, 1, 0, 0, 0)},
  };
  for (const auto& c : cases) EXPECT_EQ(RepairDosDateTime(c.in), c.out) << std::hex << c.in;
}

// RightPart and LeftPart return the whole string when the count exceeds its length.
TEST(KpLib, StringParts) {
  EXPECT_EQ(RightPart("abc", 5), "abc");
  EXPECT_EQ(RightPart("abcdef", 2), "ef");
  EXPECT_EQ(LeftPart("abcdef", 2), "ab");
  EXPECT_EQ(LeftPart("ab", 5), "ab");
  char path[] = "a/b/c.txt";
  EXPECT_STREQ(SlashesToBackslashes(path), "a\\b\\c.txt");
  EXPECT_EQ(StringFromCString(NewCString("copy").get()), "copy");
  EXPECT_EQ(kpmin(3, -2), -2);
  EXPECT_EQ(kpmax(3, -2), 3);
}

}  // namespace
