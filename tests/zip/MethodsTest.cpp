// Deflate64, BZip2, LZMA, XZ and Zstandard entries, extracted as 7z x
// extracts them; damaged, cut and oversized data fails the CRC test.
#include "tests/zip/ExtractTestSupport.h"

namespace {

using namespace extract_test;
using namespace kp;
using namespace vcl;

class Methods : public ExtractTest {
 protected:
  // Repeats further apart than 32 KiB and runs longer than 258 bytes (what
  // only Deflate64 can say in one match), random bytes, text and an empty file.
  void MakeSources() {
    Py("import random, os\n"
       "r = random.Random(14)\n"
       "os.makedirs('src/sub', exist_ok=True)\n"
       "block = bytes(r.getrandbits(8) for _ in range(40000))\n"
       "far = block + bytes(r.getrandbits(8) for _ in range(20000)) + block + b'a' * 70000 + block[:999] * 40\n"
       "open('src/far.bin', 'wb').write(far)\n"
       "open('src/sub/text.txt', 'w').write(''.join('pump %d tank %d\\n' % (i % 17, i * 31 % 1000) for i in range(40000)))\n"
       "open('src/sub/rand.bin', 'wb').write(bytes(r.getrandbits(8) for _ in range(50000)))\n"
       "open('src/empty.txt', 'w').close()\n");
  }
  // XZ and Zstandard entries: no tool here writes them, so the xz and zstd
  // tools compress each file and rawzip writes the headers around their
  // output. (7z x fails on an empty file's XZ or Zstandard stream; those are
  // checked on their own.)
  void MakeXzAndZstd() {
    Sh("cd src && for f in far.bin sub/text.txt sub/rand.bin empty.txt; do xz -c $f > $f.xz; zstd -q -c $f > $f.zst; done");
    Py("files = ('sub/text.txt', 'far.bin', 'sub/rand.bin')\n"
       "def make(path, method, ext):\n"
       "    build(path, [entry(f, open('src/' + f + ext, 'rb').read(), method=method,\n"
       "                       plain=open('src/' + f, 'rb').read()) for f in files])\n"
       "make('xz.zip', 95, '.xz'); make('zstd.zip', 93, '.zst')\n"
       "build('empty.zip', [entry('x/empty.txt', open('src/empty.txt.xz', 'rb').read(), method=95, plain=b''),\n"
       "                    entry('z/empty.txt', open('src/empty.txt.zst', 'rb').read(), method=93, plain=b'')])\n");
    Sh("cd src && rm -f *.xz *.zst sub/*.xz sub/*.zst");
  }
};

TEST_F(Methods, ArchivesOfRealTools) {
  MakeSources();
  const char* const sevenZip[] = {"-mm=Deflate64", "-mm=Deflate64 -mx=9", "-mm=BZip2", "-mm=BZip2 -mx=9",
                                  "-mm=LZMA", "-mm=LZMA -mx=9", "-mm=LZMA:eos"};
  for (const char* options : sevenZip) {
    SCOPED_TRACE(options);
    Sh(std::string("rm -f m.zip && cd src && 7z a -bd -tzip ") + options + " ../m.zip . >/dev/null");
    ExpectLike7z("m.zip");
  }
  // Python's zipfile writes LZMA with the end marker (bit 1) and BZip2.
  Py("import zipfile, os\n"
     "for name, method in (('lzma.zip', zipfile.ZIP_LZMA), ('bzip2.zip', zipfile.ZIP_BZIP2)):\n"
     "    with zipfile.ZipFile(name, 'w', method) as z:\n"
     "        for f in ('far.bin', 'sub/text.txt', 'sub/rand.bin', 'empty.txt'): z.write('src/' + f, f)\n");
  MakeXzAndZstd();
  for (const char* archive : {"lzma.zip", "bzip2.zip", "xz.zip", "zstd.zip"}) {
    SCOPED_TRACE(archive);
    ExpectLike7z(archive);
  }
  Sh("rm -rf out");
  Open("empty.zip");
  Zip->SetRecreateDirs(true);
  EXPECT_EQ(Zip->UnZip(), 2);
  EXPECT_TRUE(OutExists("x/empty.txt"));
  EXPECT_EQ(Out("z/empty.txt"), "");
}

TEST_F(Methods, BadDataFailsTheCrcTest) {
  MakeSources();
  Sh("cd src && 7z a -bd -tzip -mm=Deflate64 ../deflate64.zip sub/text.txt && 7z a -bd -tzip -mm=BZip2 ../bzip2.zip "
     "sub/text.txt && 7z a -bd -tzip -mm=LZMA ../lzma.zip sub/text.txt >/dev/null");
  MakeXzAndZstd();
  // Each archive three times over: a byte in the middle of the first entry's
  // data changed; its compressed size cut to half (the data ends early);
  // its stated size 1000 bytes short (the data decodes to more).
  Py("import struct\n"
     "for name in ('deflate64', 'bzip2', 'lzma', 'xz', 'zstd'):\n"
     "    z = bytes(open(name + '.zip', 'rb').read())\n"
     "    n, m = struct.unpack_from('<HH', z, 26)\n"
     "    csize, usize = struct.unpack_from('<II', z, 18)\n"
     "    c = z.find(b'PK\\x01\\x02')\n"
     "    d = bytearray(z); d[30 + n + m + csize // 2] ^= 0x55\n"
     "    open(name + '_flipped.zip', 'wb').write(d)\n"
     "    d = bytearray(z); struct.pack_into('<I', d, c + 20, csize // 2)\n"
     "    open(name + '_cut.zip', 'wb').write(d)\n"
     "    d = bytearray(z); struct.pack_into('<I', d, c + 24, usize - 1000)\n"
     "    open(name + '_short.zip', 'wb').write(d)\n");
  for (const char* name : {"deflate64", "bzip2", "lzma", "xz", "zstd"})
    for (const char* damage : {"_flipped", "_cut", "_short"}) {
      const std::string archive = std::string(name) + damage + ".zip";
      SCOPED_TRACE(archive);
      Sh("rm -rf out");
      Log.clear();
      Open(archive);
      Zip->FilesList()->Clear();
      Zip->FilesList()->Add("sub\\text.txt");
      LogEvents();
      EXPECT_EQ(Zip->UnZip(), 0);
      ASSERT_FALSE(Log.empty());
      EXPECT_EQ(Log.back(), "badcrc 0");
      EXPECT_FALSE(OutExists("text.txt"));
    }
}

}  // namespace

namespace {

using namespace extract_test;

TEST_F(Methods, Deflate64LengthsPast258) {
  // 7-Zip's Deflate64 never says a length beyond 257, so this block is built
  // by hand: fixed codes, the literal 'a', then length symbol 285 with its 16
  // extra bits (3 + 40000, then 3 + 65535, the longest) at distance 1, the
  // literal 'b' and the end of the block. 7z x is the oracle.
  Py("def bits():\n"
     "    out = []\n"
     "    def put(value, n):  # extra bits and header fields: least significant first\n"
     "        out.extend((value >> i) & 1 for i in range(n))\n"
     "    def code(value, n):  # Huffman codes: most significant first\n"
     "        out.extend((value >> (n - 1 - i)) & 1 for i in range(n))\n"
     "    put(1, 1); put(1, 2)  # last block, fixed codes\n"
     "    code(0x30 + ord('a'), 8)\n"
     "    for extra in (40000, 65535):\n"
     "        code(0xC0 + 285 - 280, 8); put(extra, 16); code(0, 5)  # distance 1\n"
     "    code(0x30 + ord('b'), 8); code(0, 7)  # end of block\n"
     "    out += [0] * (-len(out) % 8)\n"
     "    return bytes(sum(b << i for i, b in enumerate(out[k:k + 8])) for k in range(0, len(out), 8))\n"
     "plain = b'a' * (1 + 40003 + 65538) + b'b'\n"
     "build('long.zip', [entry('long.bin', bits(), method=9, plain=plain)])\n");
  ExpectLike7z("long.zip");
  EXPECT_EQ(Out("long.bin").size(), 105543u);
}

}  // namespace
