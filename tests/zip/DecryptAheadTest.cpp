// The read-ahead ring of traditionally encrypted entries alone: over archives
// that zip -P made, every entry's data must come out as zip stored it (-0),
// whatever the entries' sizes against the ring's, and the ring must stop at
// an entry whose check fails, at the archive's end and at Reset.
#include "zip/DecryptAhead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TempDrive.h"
#include "tests/zip/ZipOracle.h"

namespace {

using kp::TDecryptAhead;
using testing_support::RunCommand;
using testing_support::TempDrive;

struct TArchive {
  std::string Bytes;
  std::vector<TDecryptAhead::TEntry> Run;
  std::vector<std::string> Names;
  std::vector<size_t> DataAt;  // where each entry's encryption header starts
};

// Makes pkg.zip of the files the Python snippet Files writes into src/ (zip
// -0 -P pw, in name order), then flips the check byte of the entries named in
// Corrupt.
TArchive Make(TempDrive& Drive, const std::string& Files, const std::string& Corrupt = "") {
  const std::string script =
      "import os, random, struct, zipfile\n"
      "r = random.Random(9)\n"
      "os.makedirs('src', exist_ok=True)\n" +
      Files +
      "os.system('cd src && zip -q -0 -P pw ../pkg.zip *')\n"
      "z = bytearray(open('pkg.zip', 'rb').read())\n"
      "with open('run.txt', 'w') as run:\n"
      "    for i in zipfile.ZipFile('pkg.zip').infolist():\n"
      "        check = (i.date_time[3] << 3 | i.date_time[4] >> 3) if i.flag_bits & 8 else i.CRC >> 24\n"
      "        n, m = struct.unpack_from('<HH', z, i.header_offset + 26)\n"
      "        data = i.header_offset + 30 + n + m\n"
      "        if i.filename in [" + Corrupt + "]: z[data + 11] ^= 0x5A\n"
      "        run.write('%d %d %d %d %s\\n' % (i.header_offset, i.compress_size, check, data, i.filename))\n"
      "open('pkg.zip', 'wb').write(z)\n";
  EXPECT_EQ(zip_oracle::RunPython(Drive.Root(), script), 0);
  TArchive a;
  a.Bytes = Drive.ReadFile("pkg.zip");
  std::istringstream run(Drive.ReadFile("run.txt"));
  TDecryptAhead::TEntry e;
  int check;
  size_t dataAt;
  std::string name;
  while (run >> e.LocalHeaderOffset >> e.CompressedSize >> check >> dataAt >> name) {
    e.CheckByte = static_cast<uint8_t>(check);
    a.Run.push_back(e);
    a.Names.push_back(name);
    a.DataAt.push_back(dataAt);
  }
  return a;
}

TDecryptAhead::TReadAt Reader(const TArchive& A) {
  return [&A](uint8_t* To, uint32_t Count, int64_t Offset) -> uint32_t {
    if (Offset < 0 || static_cast<uint64_t>(Offset) >= A.Bytes.size()) return 0;
    const auto n = static_cast<uint32_t>(std::min<uint64_t>(Count, A.Bytes.size() - static_cast<uint64_t>(Offset)));
    std::memcpy(To, A.Bytes.data() + Offset, n);
    return n;
  };
}

// The current entry's data, read in pieces of Piece bytes until one comes short.
std::string ReadEntry(TDecryptAhead& Ring, int32_t Piece) {
  std::string out;
  std::vector<uint8_t> buffer(static_cast<size_t>(Piece));
  for (;;) {
    const int32_t got = Ring.Read(buffer.data(), Piece);
    out.append(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(got));
    if (got < Piece) return out;
  }
}

// Sizes around the ring's and the lanes' edges: empty, tiny, more than the
// ring holds, and many small ones after a large one.
const char* const MixedFiles =
    "sizes = [0, 1, 7, 16000, 70000, (4 << 20) + 3, 12, 0, 300000, 5 << 20, 999, 2, 100000] + [r.randrange(9000) for _ in range(30)]\n"
    "for k, n in enumerate(sizes): open('src/e%02d' % k, 'wb').write(r.randbytes(n))\n";

TEST(DecryptAhead, EveryEntryComesOutAsStored) {
  TempDrive drive;
  const TArchive a = Make(drive, MixedFiles);
  ASSERT_EQ(a.Run.size(), 43u);
  // Pieces of the decoders' size and odd ones, so that reads run across the
  // ring's end at every offset.
  for (int32_t piece : {16000, 4097}) {
    SCOPED_TRACE(piece);
    TDecryptAhead ring(Reader(a));
    const int ahead = TDecryptAhead::DecryptedAhead;
    ASSERT_TRUE(ring.Begin(a.Run, "pw"));
    for (size_t i = 0; i < a.Run.size(); ++i) {
      if (i > 0) {
        ASSERT_TRUE(ring.Next()) << a.Names[i];
      }
      EXPECT_TRUE(ReadEntry(ring, piece) == drive.ReadFile("src/" + a.Names[i])) << a.Names[i];
    }
    EXPECT_FALSE(ring.Next());
    EXPECT_GT(TDecryptAhead::DecryptedAhead - ahead, 20);
  }
}

TEST(DecryptAhead, EntriesLeftUnreadAndRunsStartedAgain) {
  TempDrive drive;
  const TArchive a = Make(drive, MixedFiles);
  TDecryptAhead ring(Reader(a));
  // Only the first 100 bytes of each entry taken: the rest is dropped.
  ASSERT_TRUE(ring.Begin(a.Run, "pw"));
  for (size_t i = 0; i < a.Run.size(); ++i) {
    if (i > 0) {
      ASSERT_TRUE(ring.Next());
    }
    uint8_t head[100];
    const int32_t got = ring.Read(head, 100);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(head), static_cast<size_t>(got)),
              drive.ReadFile("src/" + a.Names[i]).substr(0, 100))
        << a.Names[i];
  }
  // A run begun again in the middle, after a Reset and after one abandoned
  // with bytes read ahead: nothing of before shows.
  for (size_t from : {size_t{9}, size_t{3}, size_t{10}}) {
    SCOPED_TRACE(from);
    ASSERT_TRUE(ring.Begin({a.Run.begin() + static_cast<ptrdiff_t>(from), a.Run.end()}, "pw"));
    EXPECT_TRUE(ReadEntry(ring, 16000) == drive.ReadFile("src/" + a.Names[from]));
    ASSERT_TRUE(ring.Next());
    uint8_t byte;
    ring.Read(&byte, 1);
    if (from == 3) ring.Reset();
  }
}

TEST(DecryptAhead, StopsAtAFailedCheckAndAtTheArchivesEnd) {
  TempDrive drive;
  const TArchive a = Make(drive,
                          "for k, n in enumerate([5000, 3 << 20, 20, 40000, 30, 50]):\n"
                          "    open('src/e%02d' % k, 'wb').write(r.randbytes(n))\n",
                          "'e03'");
  TDecryptAhead ring(Reader(a));
  ASSERT_TRUE(ring.Begin(a.Run, "pw"));
  for (size_t i = 1; i < 3; ++i) {
    ASSERT_TRUE(ring.Next());
    EXPECT_TRUE(ReadEntry(ring, 1) == drive.ReadFile("src/" + a.Names[i])) << a.Names[i];
  }
  EXPECT_FALSE(ring.Next());  // e03's check byte
  // Begun after it, the run goes on.
  ASSERT_TRUE(ring.Begin({a.Run.begin() + 4, a.Run.end()}, "pw"));
  EXPECT_TRUE(ReadEntry(ring, 7) == drive.ReadFile("src/e04"));

  // The archive cut inside e01: e01 gives what there is; e02, wholly past the
  // end, cannot be begun.
  const size_t cut = a.DataAt[1] + kp::EncryptionHeaderSize + 1000000;
  TArchive shortA = a;
  shortA.Bytes.resize(cut);
  TDecryptAhead shortRing(Reader(shortA));
  ASSERT_TRUE(shortRing.Begin(shortA.Run, "pw"));
  ASSERT_TRUE(shortRing.Next());
  const std::string e01 = ReadEntry(shortRing, 16000);
  EXPECT_EQ(e01.size(), 1000000u);
  EXPECT_TRUE(e01 == drive.ReadFile("src/e01").substr(0, 1000000));
  uint8_t past[16];
  EXPECT_EQ(shortRing.Read(past, sizeof past), 0);
  EXPECT_FALSE(shortRing.Next());
}

}  // namespace
