// Zip64: the end record and its locator, the extra fields in central and
// local headers, archives behind a prefix and split sets, each extracted as
// 7z x extracts it.
#include <cstdlib>

#include "tests/zip/ExtractTestSupport.h"

namespace {

using namespace extract_test;
using namespace kp;
using namespace vcl;

class Zip64 : public ExtractTest {
 protected:
  // A deflatable text, random bytes, an empty file and a directory.
  void MakeSources() {
    Py("import random\n"
       "r = random.Random(64)\n"
       "import os\n"
       "os.makedirs('src/sub', exist_ok=True)\n"
       "open('src/text.txt', 'w').write(''.join('pump %d litres %d\\n' % (i, i * 7 % 91) for i in range(20000)))\n"
       "open('src/sub/rand.bin', 'wb').write(bytes(r.getrandbits(8) for _ in range(250000)))\n"
       "open('src/empty.txt', 'w').close()\n");
  }
};

TEST_F(Zip64, ArchivesThatForceZip64) {
  MakeSources();
  // zip -fz: Zip64 end record and locator, central Zip64 extras with the
  // uncompressed size. Python's force_zip64: local Zip64 extras.
  Sh("cd src && zip -q -r -fz ../fz.zip . && zip -q -r -fz -0 ../fz0.zip .");
  Py("import zipfile\n"
     "with zipfile.ZipFile('py.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
     "    for n in ('text.txt', 'sub/rand.bin', 'empty.txt'):\n"
     "        with z.open(n, 'w', force_zip64=True) as f: f.write(open('src/' + n, 'rb').read())\n");
  for (const char* archive : {"fz.zip", "fz0.zip", "py.zip"}) {
    SCOPED_TRACE(archive);
    ExpectLike7z(archive);
    for (int i = 0; i < Zip->EntryCount(); ++i)
      if (Zip->Entry(i).FileName() == "rand.bin") {
        EXPECT_EQ(Zip->Entry(i).UncompressedSize, 250000);
        EXPECT_EQ(Zip->Entry(i).Zip64, std::string(archive) != "py.zip");  // py.zip: local extras only
      }
  }
}

TEST_F(Zip64, MoreThan65535Entries) {
  // The end record's 16-bit count cannot hold them: the Zip64 end record's does.
  Py("import zipfile\n"
     "with zipfile.ZipFile('many.zip', 'w', zipfile.ZIP_STORED) as z:\n"
     "    for i in range(70000): z.writestr('d%d/f%d.txt' % (i % 10, i), 'entry %d' % i)\n");
  Open("many.zip");
  Zip->OpenArchive();
  ASSERT_EQ(Zip->EntryCount(), 70000);
  Zip->FilesList()->Add("d3\\f69993.txt");
  Zip->FilesList()->Add("d0\\f0.txt");
  EXPECT_EQ(Zip->UnZip(), 2);
  EXPECT_EQ(Out("f69993.txt"), "entry 69993");
  EXPECT_EQ(Out("f0.txt"), "entry 0");
}

TEST_F(Zip64, BehindAPrefix) {
  MakeSources();
  // A stub without "PK" in front. zip -A fixes the offsets of a plain
  // archive, and zip -fz then adds to it with a Zip64 end record that counts
  // the stub; a plain concatenation leaves the offsets counting from the
  // archive's start, and the directory comes from the local headers (their
  // Zip64 extras give the sizes). Python appends to the stub itself.
  Sh("head -c 20000 /dev/zero | tr '\\0' 'M' > stub && cd src && zip -q ../small.zip empty.txt && "
     "zip -q -r -fz ../fz.zip . && cd .. && cat stub small.zip > fixed.exe && zip -q -A fixed.exe && "
     "cd src && zip -q -r -fz ../fixed.exe text.txt sub && cd .. && cat stub fz.zip > plain.exe && cp stub py.exe");
  Py("import zipfile\n"
     "with zipfile.ZipFile('py.exe', 'a', zipfile.ZIP_DEFLATED) as z:\n"
     "    for n in ('text.txt', 'sub/rand.bin'):\n"
     "        with z.open(n, 'w', force_zip64=True) as f: f.write(open('src/' + n, 'rb').read())\n"
     "with zipfile.ZipFile('py.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
     "    for n in ('text.txt', 'sub/rand.bin'):\n"
     "        with z.open(n, 'w', force_zip64=True) as f: f.write(open('src/' + n, 'rb').read())\n"
     "open('pyplain.exe', 'wb').write(open('stub', 'rb').read() + open('py.zip', 'rb').read())\n");
  for (const char* archive : {"fixed.exe", "plain.exe", "py.exe", "pyplain.exe"}) {
    SCOPED_TRACE(archive);
    ExpectLike7z(archive);
    for (int i = 0; i < Zip->EntryCount(); ++i) EXPECT_NE(Zip->Entry(i).CompressedSize, 0xFFFFFFFF);
  }
}

TEST_F(Zip64, SplitSetWithInfoZipPartNames) {
  MakeSources();
  // zip -s leaves name.z01, name.z02, ..., name.zip; also found in capitals.
  Sh("cd src && zip -q -r -s 100k ../set.zip . && zip -q -r -fz -s 100k ../set64.zip . && cd .. && "
     "mkdir upper && cp set.z* upper/ && cd upper && for f in set.z0*; do mv $f SET.Z${f#set.z}; done && "
     "mv set.zip SET.ZIP");
  ASSERT_TRUE(Drive.Exists("set.z02"));
  ASSERT_TRUE(Drive.Exists("upper/SET.Z02"));
  for (const char* archive : {"set.zip", "set64.zip", "upper/SET.ZIP"}) {
    SCOPED_TRACE(archive);
    ExpectLike7z(archive);
    EXPECT_EQ(Zip->MultiPartMode(), mpNumbered);
  }
}

TEST_F(Zip64, AllFieldsInTheExtraField) {
  // Hand-built from zipfile's output: every size, the offset and the disk of
  // each central record and both sizes of each local header are all ones,
  // with the real values in Zip64 extras, as a writer of huge archives does.
  MakeSources();
  Sh("cd src && zip -q -r ../plain.zip text.txt sub/rand.bin");
  Py("import struct\n"
     "d = bytearray(open('plain.zip', 'rb').read())\n"
     "out = bytearray(); central = bytearray(); offsets = {}\n"
     "i = 0\n"
     "while d[i:i+4] == b'PK\\x03\\x04':\n"
     "    n, m = struct.unpack_from('<HH', d, i + 26)\n"
     "    csize, usize = struct.unpack_from('<II', d, i + 18)\n"
     "    name = bytes(d[i+30:i+30+n])\n"
     "    offsets[name] = len(out)\n"
     "    hdr = bytearray(d[i:i+30]); struct.pack_into('<IIH', hdr, 18, 0xFFFFFFFF, 0xFFFFFFFF, n)\n"
     "    ext = struct.pack('<HHQQ', 1, 16, usize, csize)\n"
     "    struct.pack_into('<H', hdr, 28, len(ext))\n"
     "    out += hdr + name + ext + d[i+30+n+m:i+30+n+m+csize]\n"
     "    i += 30 + n + m + csize\n"
     "cd_start = len(out)\n"
     "while d[i:i+4] == b'PK\\x01\\x02':\n"
     "    n, m, k = struct.unpack_from('<HHH', d, i + 28)\n"
     "    csize, usize = struct.unpack_from('<II', d, i + 20)\n"
     "    name = bytes(d[i+46:i+46+n])\n"
     "    hdr = bytearray(d[i:i+46]); struct.pack_into('<II', hdr, 20, 0xFFFFFFFF, 0xFFFFFFFF)\n"
     "    struct.pack_into('<H', hdr, 34, 0xFFFF); struct.pack_into('<I', hdr, 42, 0xFFFFFFFF)\n"
     "    ext = struct.pack('<HHQQQI', 1, 28, usize, csize, offsets[name], 0)\n"
     "    struct.pack_into('<HHH', hdr, 28, n, len(ext), 0)\n"
     "    central += hdr + name + ext\n"
     "    i += 46 + n + m + k\n"
     "count = 2\n"
     "z64 = len(out) + len(central)\n"
     "end64 = struct.pack('<IQHHIIQQQQ', 0x06064b50, 44, 45, 45, 0, 0, count, count, len(central), cd_start)\n"
     "loc = struct.pack('<IIQI', 0x07064b50, 0, z64, 1)\n"
     "end = struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0)\n"
     "open('all64.zip', 'wb').write(out + central + end64 + loc + end)\n");
  ExpectLike7z("all64.zip");
  ASSERT_EQ(Zip->EntryCount(), 2);
  EXPECT_EQ(Zip->Entry(1).UncompressedSize, 250000);
  EXPECT_GT(Zip->Entry(1).LocalHeaderOffset, 0);
}

TEST_F(Zip64, OffsetsPast4GiB) {
  // Five sparse gigabytes (next to nothing on disk), then an archive that
  // zipfile appends there: its offsets pass 4 GiB, so the central records
  // carry them in Zip64 extras, and a Zip64 end record follows. (7z x does
  // not open it; zipfile's own extraction is the oracle.)
  MakeSources();
  Py("import zipfile\n"
     "with open('far.zip', 'wb') as f: f.truncate(5 << 30)\n"
     "with zipfile.ZipFile('far.zip', 'a', zipfile.ZIP_DEFLATED) as z:\n"
     "    z.write('src/text.txt', 'text.txt'); z.write('src/sub/rand.bin', 'sub/rand.bin')\n"
     "zipfile.ZipFile('far.zip').extractall('pyout')\n");
  Open("far.zip");
  Zip->SetDoAll(true);
  Zip->SetRecreateDirs(true);
  EXPECT_EQ(Zip->UnZip(), 2);
  EXPECT_EQ(Zip->Entry(0).LocalHeaderOffset, int64_t{5} << 30);
  EXPECT_TRUE(Zip->Entry(0).Zip64);
  EXPECT_EQ(RunCommand("cd '" + Drive.Root() + "' && diff -r pyout out"), 0);
}

// An entry past 4 GiB takes gigabytes to make: only with STATION_BIG_TESTS=1.
// It is tested (decoded and compared by CRC as it streams), not written out;
// the entry after it is extracted, which needs its 64-bit place.
TEST_F(Zip64, EntryLargerThan4GiB) {
  const char* big = std::getenv("STATION_BIG_TESTS");
  if (big == nullptr || std::string(big) != "1") GTEST_SKIP() << "set STATION_BIG_TESTS=1";
  Py("import zipfile\n"
     "block = bytes(range(256)) * 4096\n"
     "with zipfile.ZipFile('huge.zip', 'w', zipfile.ZIP_DEFLATED, compresslevel=1) as z:\n"
     "    z.writestr('small.txt', 'before')\n"
     "    with z.open('huge.bin', 'w', force_zip64=True) as f:\n"
     "        for _ in range(4200): f.write(block)\n"
     "    z.writestr('after.txt', 'after the huge one')\n");
  Open("huge.zip");
  Zip->OpenArchive();
  ASSERT_EQ(Zip->EntryCount(), 3);
  EXPECT_EQ(Zip->Entry(1).UncompressedSize, int64_t{4200} * 1048576);
  Zip->SetDoAll(true);
  Zip->SetTestOnly(true);
  int bad = 0;
  Zip->OnBadCRC = [&](TObject*, int, int, int) { ++bad; };
  int64_t lastPercent = -1;
  Zip->OnTotalPercentDone = [&](TObject*, int Percent) { lastPercent = Percent; };
  EXPECT_EQ(Zip->UnZip(), 3);
  EXPECT_EQ(bad, 0);
  EXPECT_EQ(lastPercent, 100);
  EXPECT_FALSE(OutExists("huge.bin"));
  Zip->SetTestOnly(false);
  Zip->SetDoAll(false);
  Zip->FilesList()->Add("after.txt");
  EXPECT_EQ(Zip->UnZip(), 1);
  EXPECT_EQ(Out("after.txt"), "after the huge one");
}

}  // namespace
