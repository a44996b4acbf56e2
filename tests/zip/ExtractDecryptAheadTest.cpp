// Encrypted entries are decrypted and decoded ahead on a second thread; what
// comes out must not tell: the bytes, the count, the events and the errors are
// those of reading the archive in place. Entries larger than the pipeline's
// rings, plans that run across plain entries, and the cases it must give up
// on (another password, an archive that ends early).
#include <algorithm>

#include "tests/zip/DecodeAheadSupport.h"
#include "zip/DecryptAhead.h"
#include "zip/ExtractDecodeAhead.h"

namespace extract_test {

using namespace kp;
using namespace vcl;

namespace {

class ExtractDecryptAhead : public ExtractTest {
 protected:
  // Large parts: 3 MiB of random bytes then 3 MiB of text, more than the
  // read-ahead holds at a time.
  void MakeSources() {
    Sh("mkdir -p src");
    Py("import random\n"
       "r = random.Random(7)\n"
       "open('src/big.bin', 'wb').write(r.randbytes(3 << 20) +"
       " b''.join(b'%d line of text\\r\\n' % i for i in range(200000))[:3 << 20])\n"
       "open('src/a.txt', 'wb').write(b'first entry\\n' * 100)\n"
       "open('src/g.txt', 'wb').write(r.randbytes(70000))\n"
       "open('src/h.txt', 'wb').write(b'tail' * 5000)\n"
       "open('src/e.txt', 'wb').write(b'other password')\n"
       "open('src/f.txt', 'wb').write(b'not encrypted')\n");
  }
  void LogPercents() {
    Zip->OnTotalPercentDone = [this](TObject*, int Percent) {
      if (Log.empty() || Log.back() != "total " + std::to_string(Percent))
        Log.push_back("total " + std::to_string(Percent));
    };
  }
};

TEST_F(ExtractDecryptAhead, MixedArchiveComesOutAsWritten) {
  MakeSources();
  struct {
    const char* Method;
  } cases[] = {{"-0"}, {"-6"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Method);
    const std::string flags = c.Method;
    Sh("rm -f pkg.zip && cd src && zip -q " + flags + " -P pw ../pkg.zip a.txt big.bin &&"
       " zip -q " + flags + " -P other ../pkg.zip e.txt && zip -q " + flags + " ../pkg.zip f.txt &&"
       " zip -q " + flags + " -P pw ../pkg.zip g.txt h.txt");
    Sh("rm -rf out");
    Zip = std::make_unique<TVCLUnZip>(nullptr);
    Zip->SetDoProcessMessages(false);
    Zip->SetDestDir("C:\\out");
    Log.clear();
    Open("pkg.zip");
    Zip->SetDoAll(true);
    Zip->SetPassword("pw");
    LogEvents();
    LogPercents();
    // e.txt has another password; f.txt none, so it needs none.
    const int replayed = TDecodeAhead::Replayed;
    EXPECT_EQ(Zip->UnZip(), 5);
    // All but e.txt came from the thread (e.txt too when the wrong password
    // passed its check byte, see below); its failed check ended the plan.
    const bool eStarted = std::find(Log.begin(), Log.end(), "start 2 C:\\out\\e.txt") != Log.end();
    EXPECT_EQ(TDecodeAhead::Replayed - replayed, eStarted ? 6 : 5);
    for (const char* name : {"a.txt", "big.bin", "f.txt", "g.txt", "h.txt"})
      EXPECT_TRUE(Out(name) == Drive.ReadFile(std::string("src/") + name)) << name;
    EXPECT_FALSE(OutExists("e.txt"));
    std::vector<std::string> events;
    std::vector<int> totals;
    for (const std::string& line : Log)
      if (line.rfind("total ", 0) == 0)
        totals.push_back(std::stoi(line.substr(6)));
      else if (line != "start 2 C:\\out\\e.txt")
        events.push_back(line);
    // zip -P draws the encryption header at random, so in one archive of 256
    // the wrong password passes e.txt's check byte: e.txt then starts and is
    // skipped when its data proves wrong. Either way it is skipped.
    EXPECT_TRUE(std::is_sorted(totals.begin(), totals.end()));
    EXPECT_EQ(totals.back(), 100);
    EXPECT_EQ(events, (std::vector<std::string>{
                          "info 6 6382683", "start 0 C:\\out\\a.txt", "end 0 C:\\out\\a.txt",
                          "start 1 C:\\out\\big.bin", "end 1 C:\\out\\big.bin",
                          "skip 0 e.txt 2", "start 3 C:\\out\\f.txt", "end 3 C:\\out\\f.txt",
                          "start 4 C:\\out\\g.txt", "end 4 C:\\out\\g.txt",
                          "start 5 C:\\out\\h.txt", "end 5 C:\\out\\h.txt"}));
  }
}

TEST_F(ExtractDecryptAhead, ArchiveThatEndsInsideALargeEntry) {
  // The last entry's compressed size in its central record reaches 100000
  // bytes past the end of the file: deflated, the decoder asks for bytes that
  // are not there; stored, what came is written and the CRC rejects it.
  MakeSources();
  struct {
    const char* Method;
    bool Throws;
  } cases[] = {{"-0", false}, {"-6", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Method);
    Sh(std::string("rm -rf out short.zip && cd src && zip -q ") + c.Method + " -P pw ../short.zip a.txt big.bin");
    Py("import struct\n"
       "z = bytearray(open('short.zip', 'rb').read())\n"
       "c = z.rfind(b'PK\\x01\\x02')\n"
       "struct.pack_into('<I', z, c + 20, struct.unpack_from('<I', z, c + 20)[0] + 100000)\n"
       "open('short.zip', 'wb').write(z)\n");
    Zip = std::make_unique<TVCLUnZip>(nullptr);
    Zip->SetDoProcessMessages(false);
    Zip->SetDestDir("C:\\out");
    Log.clear();
    Open("short.zip");
    Zip->SetDoAll(true);
    Zip->SetPassword("pw");
    LogEvents();
    const int replayed = TDecodeAhead::Replayed;
    if (c.Throws) {
      try {
        Zip->UnZip();
        ADD_FAILURE() << "no exception";
      } catch (const EFatalUnzipError& e) {
        EXPECT_EQ(e.Message(), "Premature end of file reached");
      }
      EXPECT_EQ(Log.back(), "start 1 C:\\out\\big.bin");
    } else {
      EXPECT_EQ(Zip->UnZip(), 1);
      EXPECT_EQ(Log.back(), "skip 0 big.bin 1");
      EXPECT_FALSE(OutExists("big.bin"));
    }
    EXPECT_EQ(Out("a.txt"), Drive.ReadFile("src/a.txt"));
    EXPECT_EQ(TDecodeAhead::Replayed - replayed, 2);  // both from the thread, the error too
  }
}

// A package of many traditionally encrypted entries, decrypted several at a
// time as they are read ahead, against decoding in place.
class ExtractDecryptLanes : public DecodeAheadTest {
 protected:
  // pkg.zip, in this order: 31 deflated entries of every size from none to
  // 300 KB with one larger than the read-ahead ring (6 MiB of 7-bit noise
  // deflates to about 5.3 MB); 6 stored ones, one of them 5 MiB of noise; an
  // AES entry (7z) and a plain one; 13 more encrypted ones, one in their
  // middle (f040.bad) with its encryption header's check byte corrupted, so
  // that no password passes it.
  void MakePackage() {
    Py("import os, random\n"
       "r = random.Random(2026)\n"
       "os.makedirs('src', exist_ok=True)\n"
       "def text(n): return b''.join(b'%d litre %d pump %d\\r\\n' % (i, r.randrange(999), r.randrange(9))"
       " for i in range(n // 10 + 1))[:n]\n"
       "sizes = [0, 1, 2, 11, 12, 13, 100, 999, 16000, 16001, 65536, 100000, 300000]\n"
       "for i in range(48):\n"
       "    n = sizes[i % len(sizes)] if i < 26 else r.randrange(0, 70000)\n"
       "    data = text(n) if i % 3 else r.randbytes(n)\n"
       "    open('src/%s%03d' % ('a' if i < 30 else 'b' if i < 36 else 'f', i), 'wb').write(data)\n"
       "open('src/a026.big', 'wb').write(r.randbytes(6 << 20).translate(bytes(range(128)) * 2))\n"
       "open('src/b036.rnd', 'wb').write(r.randbytes(5 << 20))\n"
       "open('src/c_aes.txt', 'wb').write(text(50000))\n"
       "open('src/d_plain.txt', 'wb').write(text(30000))\n"
       "open('src/f040.bad', 'wb').write(text(20000))\n");
    Sh("rm -f pkg.zip && cd src && zip -q -P pw ../pkg.zip a0* && zip -q -0 -P pw ../pkg.zip b0* &&"
       " 7z a -bd -tzip -mem=AES256 -ppw ../pkg.zip c_aes.txt >/dev/null && zip -q ../pkg.zip d_plain.txt &&"
       " zip -q -P pw ../pkg.zip f0*");
    Py("import struct, zipfile\n"
       "z = bytearray(open('pkg.zip', 'rb').read())\n"
       "names = [i.filename for i in zipfile.ZipFile('pkg.zip').infolist()]\n"
       "assert names[31:41] == ['b030', 'b031', 'b032', 'b033', 'b034', 'b035', 'b036.rnd', 'c_aes.txt',"
       " 'd_plain.txt', 'f036'], names\n"
       "i = zipfile.ZipFile('pkg.zip').getinfo('f040.bad')\n"
       "n, m = struct.unpack_from('<HH', z, i.header_offset + 26)\n"  // the local header's lengths
       "z[i.header_offset + 30 + n + m + 11] ^= 0x5A\n"
       "open('pkg.zip', 'wb').write(z)\n");
  }
  static constexpr int Entries = 53;
};

TEST_F(ExtractDecryptLanes, PackageOfManyEntriesAsInPlace) {
  MakePackage();
  const int ahead = TDecryptAhead::DecryptedAhead;
  // Every entry but f040.bad comes from the thread; that one ends its plan,
  // is refused in place and a new plan takes the rest.
  ExpectAlike("pkg.zip", Entries - 1, [this] { Zip->SetPassword("pw"); });
  EXPECT_GT(TDecryptAhead::DecryptedAhead - ahead, 20);
  EXPECT_FALSE(OutExists("f040.bad"));
  Sh("rm src/f040.bad && diff -r src out");
}

TEST_F(ExtractDecryptLanes, OnOneProcessorOnlyTraditionalEntriesComeFromTheThread) {
  // There the thread pays only where it decrypts several entries at a time:
  // the AES and the plain entry are decoded in place, as is f040.bad.
  MakePackage();
  TDecodeAhead::OneProcessor = true;
  ExpectAlike("pkg.zip", Entries - 3, [this] { Zip->SetPassword("pw"); });
  Sh("zip -q plain.zip src/a0*");
  ExpectAlike("plain.zip", 0);
}

TEST_F(ExtractDecryptLanes, PlansStoppedInTheMiddleOfARun) {
  // Each stops a plan while the ring holds later entries read ahead (and
  // partly decrypted); the next plan starts from the next entry taken.
  MakePackage();
  struct {
    const char* Case;
    int Replayed;  // entries decoded on the thread
    std::function<void()> Setup;
  } cases[] = {
      {"a005 and a027 skipped by the start event", Entries - 3,
       [this] {
         Zip->OnStartUnZip = [this](TObject*, int I, const AnsiString& F, bool& Skip) {
           Log.push_back("start " + std::to_string(I) + " " + F);
           Skip = I == 5 || I == 27;
         };
       }},
      {"a011 not overwritten", Entries - 2,
       [this] {
         Drive.WriteFile("out/a011", "was here");
         Zip->SetOverwriteMode(kp::Never);
       }},
      {"some selected by patterns, with gaps between", 37,
       [this] {
         Zip->SetDoAll(false);
         vcl::TStringList files;
         for (const char* pattern : {"a00?", "a02*", "b*", "d_plain.txt", "f04*"}) files.Add(pattern);
         Zip->SetFilesList(&files);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    ExpectAlike("pkg.zip", c.Replayed, [this, &c] {
      Zip->SetPassword("pw");
      c.Setup();
    });
  }
}

}  // namespace
}  // namespace extract_test
