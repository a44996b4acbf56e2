/*
 * Checks the CRC-32 routines in kp against fixed check values, against the byte-at-a-time CRCStep,
 * and against Python's zlib.crc32. Crc wraps UpdateCRC in the usual all-ones preset and final
 * complement. The last test writes random data and a list of pieces into a TempDrive and runs a
 * Python script over them. It then compares each piece's printed CRC with the table, carry-less,
 * wide carry-less and dispatching UpdateCRC results. Ways the processor lacks are skipped, with a
 * note.
 */
#include "zip/codecs/Crc32.h"

#include <gtest/gtest.h>

#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TempDrive.h"

namespace {

uint32_t Crc(const std::string& s) {
  // The preset and complement cancel on empty input: ~0xFFFFFFFF gives 0, the first case's value.
  return ~kp::UpdateCRC(0xFFFFFFFFu, reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

TEST(Crc32, KnownValues) {
  testing_support::TempDrive drive;
  std::string pattern;
  // Bytes 0..255 repeated 100 times, matching the Python expression beside the case.
  for (int i = 0; i < 25600; ++i) pattern += static_cast<char>(i & 0xFF);
  const struct {
    std::string Data;
    uint32_t Crc;
  } cases[] = {
      {"", 0},
      {"a", 0xE8B7BE43u},
      {"123456789", 0xCBF43926u},  // the check value of CRC-32/ISO-HDLC
      {pattern, 0x130F4D3Bu},      // Python: zlib.crc32(bytes(range(256)) * 100)
  };
  // The streamed size names the failing case.
  for (const auto& c : cases) EXPECT_EQ(Crc(c.Data), c.Crc) << c.Data.size();
}

TEST(Crc32, BulkEqualsByteSteps) {
  // Every length and alignment around the eight-byte steps of the bulk loop.
  std::string data;
  for (int i = 0; i < 64; ++i) data += static_cast<char>(i * 37 + 11);
  // Starts 0 to 8 cover every offset modulo eight, and lengths run to the buffer's end.
  for (size_t start = 0; start < 9; ++start)
    for (size_t len = 0; start + len <= data.size(); ++len) {
      // An arbitrary register with no complement, so UpdateCRC must act as a plain register
      // update, just as CRCStep does.
      uint32_t reg = 0x12345678u;
      for (size_t i = start; i < start + len; ++i) reg = kp::CRCStep(reg, static_cast<uint8_t>(data[i]));
      EXPECT_EQ(kp::UpdateCRC(0x12345678u, reinterpret_cast<const uint8_t*>(data.data()) + start, len),
                reg);
    }
}

// Every way (table, carry-less multiplication in 128- and in 256-bit
// registers) against Python's zlib.crc32 on random pieces of random data:
// every alignment, lengths around the 16-, 64-, 128- and 256-byte steps of
// the carry-less loops and long ones, and a running value.
TEST(Crc32, EveryWayMatchesPythonZlib) {
  testing_support::TempDrive drive;
  // A fixed seed gives the same data and pieces on every run, so a failure can be repeated.
  std::mt19937 random(20261212);
  std::string data(70000, '\0');
  for (char& c : data) c = static_cast<char>(random());
  drive.WriteFile("data", data);
  struct TPiece {
    size_t Start, Length;
    uint32_t Running;  // zlib.crc32's starting value: the previous result
  };
  std::vector<TPiece> pieces;
  // 16 starts times 26 lengths give 416 pieces.
  for (size_t start = 0; start < 16; ++start)
    for (size_t length :
         {0, 1, 3, 4, 15, 16, 17, 63, 64, 65, 79, 80, 127, 128, 129, 191, 255, 256, 257, 271, 383, 384, 385,
          511, 512, 1000})
      pieces.push_back({start, length, static_cast<uint32_t>(random())});
  for (int i = 0; i < 200; ++i) {
    // The first 100 pieces are under 600 bytes and the rest under 65000; taking the start modulo
    // size minus length keeps each piece inside the data.
    const size_t length = random() % (i < 100 ? 600 : 65000);
    pieces.push_back({random() % (data.size() - length), length, static_cast<uint32_t>(random())});
  }
  pieces.push_back({0, data.size(), 0});
  std::ostringstream list;
  for (const TPiece& p : pieces) list << p.Start << ' ' << p.Length << ' ' << p.Running << '\n';
  drive.WriteFile("pieces", list.str());
  drive.WriteFile("crc.py",
                  "import sys, zlib\n"
                  "data = open(sys.argv[1] + '/data', 'rb').read()\n"
                  "for line in open(sys.argv[1] + '/pieces'):\n"
                  "    s, n, v = map(int, line.split())\n"
                  "    print(zlib.crc32(data[s:s + n], v))\n");
  std::string out;
  // The script prints one CRC per line of pieces, in the same order.
  ASSERT_EQ(
      testing_support::RunCommand("python3 " + drive.Host("crc.py") + " " + drive.Root(), &out), 0);
  std::istringstream expected(out);
  const bool carryLess = kp::CarryLessMultiplyAvailable();
  const bool wide = kp::WideCarryLessMultiplyAvailable();
  if (!carryLess) std::cout << "no carry-less multiplication here: the table way only\n";
  if (carryLess && !wide) std::cout << "no 256-bit carry-less multiplication here: not checked\n";
  for (const TPiece& p : pieces) {
    uint32_t oracle = 0;
    // Reading in step pairs each printed value with its piece.
    ASSERT_TRUE(expected >> oracle);
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.data()) + p.Start;
    // zlib's running value is a finished CRC, so the register is its complement: Running 0 becomes
    // 0xFFFFFFFF, as in Crc.
    EXPECT_EQ(~kp::UpdateCRCByTable(~p.Running, bytes, p.Length), oracle)
        << p.Start << '+' << p.Length;
    if (carryLess) {
      EXPECT_EQ(~kp::UpdateCRCByCarryLess(~p.Running, bytes, p.Length), oracle)
          << p.Start << '+' << p.Length;
    }
    if (wide) {
      EXPECT_EQ(~kp::UpdateCRCByWideCarryLess(~p.Running, bytes, p.Length), oracle)
          << p.Start << '+' << p.Length;
    }
    EXPECT_EQ(~kp::UpdateCRC(~p.Running, bytes, p.Length), oracle) << p.Start << '+' << p.Length;
  }
}

}  // namespace
