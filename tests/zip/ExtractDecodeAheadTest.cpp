// Entries are decoded ahead on a second thread; what comes out must not tell.
// Each case extracts the same archive twice, decoding ahead and in place, and
// expects the same files, events (with every percentage and CRC), message
// handling, boxes, count and error. The chain archive's crafted entries start
// with matches that reach back before their own first byte, into what the
// entries before them left in the window, so an entry decoded from the wrong
// window shows in its bytes and CRC: the cases are the ones that must throw
// the thread's work away (an entry skipped, refused, decoded in place, ended
// by bad data or a false size, an archive that ends early). Each case says
// how many entries came from the thread, so that two runs that both decoded
// in place cannot pass.
#include <sys/stat.h>

#include <functional>

#include "platform/Paths.h"
#include "tests/zip/DecodeAheadSupport.h"
#include "zip/ExtractDecodeAhead.h"

namespace extract_test {

using namespace kp;
using namespace vcl;

namespace {

// Writes chain.zip (and expected/NAME, the bytes each entry holds when every
// entry before it was decoded) with TWEAK applied; see the comments inside.
const char* const ChainArchive = R"PY(
import random, struct, sys, zlib
from fixedcodes import FixedCodes
r = random.Random(5)
tweak = TWEAK

window = bytearray(65536)  # what the decoder's window holds between entries

def decode(ops, size):  # ops on the window from position 0; returns the output
    out, pos = bytearray(), 0
    for op in ops:
        for _ in range(op[1] if op[0] == 'm' else 1):
            b = window[(pos - op[2]) % size] if op[0] == 'm' else op[1]
            window[pos] = b; out.append(b); pos = (pos + 1) % size
    return bytes(out)

def crafted(ops, deflate64=False, bad_tail=False):  # one block of fixed codes
    s = FixedCodes(last=not bad_tail)
    for op in ops:
        s.literal(op[1]) if op[0] == 'l' else s.match(op[1], op[2], deflate64)
    s.end_of_block()
    if bad_tail: s.put(1, 1); s.put(3, 2)  # then a last block of the reserved type 3
    return s.bytes(), decode(ops, 65536 if deflate64 else 32768)

def lits(n): return [('l', r.randrange(256)) for _ in range(n)]
def text(n):
    return b''.join(b'%06d pump %d nozzle %d\r\n' % (i, r.randrange(99), r.randrange(9))
                    for i in range(n // 20 + 1))[:n]

entries, expected = [], {}
def add(name, stored, method, plain, **kw):
    expected[name] = plain
    entries.append(entry(name, stored, method=method, plain=plain, **kw))
def deflated(name, plain, **kw):
    add(name, raw_deflate(plain), 8, plain, **kw)
    for k, b in enumerate(plain): window[k % 32768] = b

deflated('a.txt', text(40000))
stream, out = crafted([('m', 257, 30000), ('m', 200, 9000)] + lits(20) + [('m', 100, 3)])
add('b.bin', stream, 8, out)
plain = text(5000)
add('s.txt', plain, 0, plain)
stream, out = crafted(lits(70000) + [('m', 257, 60000)], deflate64=True)
add('big64.bin', stream, 9, out)
stream, out = crafted([('m', 257, 32768), ('m', 150, 12345)] + lits(10), bad_tail=tweak == 'corrupt')
add('c.bin', stream, 8, out, **({'usize': len(out) - 100} if tweak == 'lie' else {}))
# Its second match reads what c.bin's second match wrote.
stream, out = crafted([('m', 257, 65536), ('m', 100, 65536 - 43), ('m', 200, 40000), ('m', 30, 1000)],
                      deflate64=True)
add('e64.bin', stream, 9, out)
deflated('d.txt', text(3 << 20), **({'crc': 0x12345678} if tweak == 'crc' else {}))
stream, out = crafted([('m', 257, 20000)] + lits(5) + [('m', 40, 32000)])
add('f.bin', stream, 8, out)
build('chain.zip', entries)
if tweak == 'short':  # the last entry's size reaches past the end of the file
    z = bytearray(open('chain.zip', 'rb').read())
    c = z.rfind(b'PK\x01\x02')
    struct.pack_into('<I', z, c + 20, struct.unpack_from('<I', z, c + 20)[0] + 100000)
    open('chain.zip', 'wb').write(z)
import os
os.makedirs('expected', exist_ok=True)
for name, plain in expected.items(): open('expected/' + name, 'wb').write(plain)
)PY";

class ExtractDecodeAhead : public DecodeAheadTest {
 protected:
  void MakeChain(const std::string& Tweak) {
    std::string script = ChainArchive;
    script.replace(script.find("TWEAK"), 5, "'" + Tweak + "'");
    Py(script);
  }
};

TEST_F(ExtractDecodeAhead, ChainOfEntriesThatReachIntoTheWindowBeforeThem) {
  MakeChain("");
  const TOutcome ahead = Extract("chain.zip", true);
  // Every entry is right only when each one before it was decoded.
  EXPECT_EQ(ahead.Result, "8");
  for (const char* name : {"a.txt", "b.bin", "s.txt", "big64.bin", "c.bin", "e64.bin", "d.txt", "f.bin"})
    EXPECT_TRUE(ahead.Files.at(name) == Drive.ReadFile(std::string("expected/") + name)) << name;
  ExpectAlike("chain.zip", 8);
}

TEST_F(ExtractDecodeAhead, ThrowsAwayWhatAnAnswerOrAnEndChanges) {
  struct {
    const char* Case;
    const char* Tweak;
    int Replayed;  // entries decoded on the thread
    std::function<void()> Setup;
  } cases[] = {
      // Not decoded: whatever follows finds the window the entry before left.
      {"big64.bin skipped by the start event", "", 7,
       [this] {
         Zip->OnStartUnZip = [this](TObject*, int I, const AnsiString& F, bool& Skip) {
           Log.push_back("start " + std::to_string(I) + " " + F);
           Skip = I == 3;
         };
       }},
      {"c.bin not overwritten", "", 7,
       [this] {
         Drive.WriteFile("out/c.bin", "was here");
         Zip->SetOverwriteMode(Never);
       }},
      {"only some selected", "", 5,
       [this] {
         Zip->SetDoAll(false);
         TStringList files;
         for (const char* name : {"a.txt", "s.txt", "c.bin", "e64.bin", "f.bin"}) files.Add(name);
         Zip->SetFilesList(&files);
       }},
      {"tested, not extracted", "", 8, [this] { Zip->SetTestOnly(true); }},
      // Ended otherwise than cleanly: the window holds more than the output.
      {"c.bin larger than its size", "lie", 8, {}},
      {"c.bin ends in a bad block", "corrupt", 8, {}},
      {"the archive ends inside f.bin", "short", 8, {}},
      // Not thrown away: the calculated CRC of a large entry (the driver's) and a small one (the thread's).
      {"d.txt's CRC is not its data's", "crc", 8, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    MakeChain(c.Tweak);
    ExpectAlike("chain.zip", c.Replayed, c.Setup);
  }
}

TEST_F(ExtractDecodeAhead, MoreEntriesThanOnePlanWithEncryptedOnesBetween) {
  // 700 small entries, a large one, stored ones, and a run of encrypted
  // entries (zip -P), decoded ahead too.
  Py("import os, random, zipfile\n"
     "r = random.Random(3)\n"
     "os.makedirs('src/d', exist_ok=True)\n"
     "with zipfile.ZipFile('many.zip', 'w') as z:\n"
     "    for i in range(700):\n"
     "        data = b''.join(b'%d line %d\\n' % (i, r.randrange(1000)) for _ in range(r.randrange(1, 300)))\n"
     "        z.writestr('d/f%03d.txt' % i, data, zipfile.ZIP_STORED if i % 50 == 7 else zipfile.ZIP_DEFLATED)\n"
     "        if i == 300: z.writestr('big.bin', r.randbytes(1 << 20) * 2, zipfile.ZIP_DEFLATED)\n"
     "open('src/e1.txt', 'wb').write(b'secret one\\n' * 999)\n"
     "open('src/e2.txt', 'wb').write(b'secret two\\n' * 3)\n");
  Sh("cd src && zip -q -P pw ../many.zip e1.txt e2.txt && cd .. && python3 -c \"import zipfile\n"
     "with zipfile.ZipFile('many.zip', 'a') as z: z.writestr('after.txt', b'tail ' * 1000, zipfile.ZIP_DEFLATED)\"");
  ExpectAlike("many.zip", 704, [this] { Zip->SetPassword("pw"); });
  // A wrong password first: the handler's answer decides the encrypted ones;
  // e1.txt, whose check fails on the thread, is decoded in place.
  ExpectAlike("many.zip", 703, [this] {
    Zip->SetPassword("wrong");
    Zip->OnBadPassword = [this](TObject*, int I, AnsiString& Password) {
      Log.push_back("password " + std::to_string(I));
      Password = "pw";
    };
  });
  ExpectLike7z("many.zip", "pw");
}

TEST_F(ExtractDecodeAhead, EncryptedEntriesTraditionalAndAes) {
  Py("import os, random\n"
     "r = random.Random(11)\n"
     "os.makedirs('src', exist_ok=True)\n"
     "open('src/a.txt', 'wb').write(b''.join(b'%d litre %d\\r\\n' % (i, r.randrange(99)) for i in range(9000)))\n"
     "open('src/b.bin', 'wb').write(r.randbytes(300000))\n"
     "open('src/c.txt', 'wb').write(b'small one\\n' * 10)\n"
     "open('src/d.txt', 'wb').write(b'pump ' * 40000)\n");
  // The last entry's data with one byte changed: its CRC (and AES code) fail.
  const std::string tamper =
      "import zipfile\n"
      "z = bytearray(open('pkg.zip', 'rb').read())\n"
      "i = zipfile.ZipFile('pkg.zip').infolist()[-1]\n"
      "z[i.header_offset + 30 + len(i.filename) + len(i.extra) + 40] ^= 0x55\n"
      "open('pkg.zip', 'wb').write(z)\n";
  struct {
    const char* Case;
    const char* Make;
    bool Tampered;
    bool WrongFirst;  // "wrong" first, then the handler answers "pw"
    int Replayed;
  } cases[] = {
      {"traditional", "zip -q -P pw ../pkg.zip a.txt b.bin c.txt d.txt", false, false, 4},
      {"traditional, stored", "zip -q -0 -P pw ../pkg.zip a.txt b.bin c.txt d.txt", false, false, 4},
      {"AES-256", "7z a -bd -tzip -mem=AES256 -ppw ../pkg.zip a.txt b.bin c.txt d.txt >/dev/null", false, false, 4},
      {"AES-128, stored", "7z a -bd -tzip -mx=0 -mem=AES128 -ppw ../pkg.zip a.txt b.bin c.txt d.txt >/dev/null",
       false, false, 4},
      // The first entry's check fails on the thread: it is asked for and
      // decoded in place, the rest ahead with the new password.
      {"traditional, wrong password first", "zip -q -P pw ../pkg.zip a.txt b.bin c.txt d.txt", false, true, 3},
      {"AES-256, wrong password first",
       "7z a -bd -tzip -mem=AES256 -ppw ../pkg.zip a.txt b.bin c.txt d.txt >/dev/null", false, true, 3},
      // Damaged data: the bad-CRC or bad-password event, as in place.
      {"traditional, damaged", "zip -q -P pw ../pkg.zip a.txt b.bin c.txt d.txt", true, false, 4},
      {"AES-256, damaged", "7z a -bd -tzip -mem=AES256 -ppw ../pkg.zip a.txt b.bin c.txt d.txt >/dev/null", true,
       false, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    Sh(std::string("rm -f pkg.zip && cd src && ") + c.Make);
    if (c.Tampered) Py(tamper);
    const auto setup = [this, &c] {
      Zip->SetPassword(c.WrongFirst ? "wrong" : "pw");
      Zip->OnBadPassword = [this](TObject*, int I, AnsiString& Password) {
        Log.push_back("password " + std::to_string(I) + " " + Password);
        Password = "pw";
      };
    };
    // zip -P draws the encryption header at random: in one archive of 256 the
    // wrong password passes the first entry's check byte, which the thread
    // then decodes (and its CRC proves wrong) before the event is asked.
    const bool checkPassed = c.WrongFirst && std::string(c.Make).rfind("zip ", 0) == 0 &&
                             Extract("pkg.zip", false, setup).Log.at(1).rfind("start 0", 0) == 0;
    ExpectAlike("pkg.zip", c.Replayed + (checkPassed ? 1 : 0), setup);
    if (c.Tampered) continue;
    for (const char* name : {"a.txt", "b.bin", "c.txt", "d.txt"})
      EXPECT_TRUE(Out(name) == Drive.ReadFile(std::string("src/") + name)) << name;
  }
}

TEST_F(ExtractDecodeAhead, EntriesOfTheOldMethodsBetween) {
  // Imploded and shrunk entries of a real archive (tests/fixtures/legacy)
  // between deflated ones that reach back into what they left in the window.
  Py("import zipfile\n"
     "from fixedcodes import FixedCodes\n"
     "old = '" + testing_support::SourceDir() + "/tests/fixtures/legacy/'\n"
     "def raw_entries(path, names):\n"
     "    z, data = zipfile.ZipFile(path), open(path, 'rb').read()\n"
     "    for i in z.infolist():\n"
     "        if i.filename not in names: continue\n"
     "        n, m = struct.unpack('<HH', data[i.header_offset + 26:i.header_offset + 30])\n"
     "        at = i.header_offset + 30 + n + m\n"
     "        yield entry(i.filename, data[at:at + i.compress_size], method=i.compress_type, crc=i.CRC,\n"
     "                    usize=i.file_size, flag=i.flag_bits)\n"
     "def reaching_back(name, distance):\n"
     "    s = FixedCodes(); s.match(258, distance); s.literal(10); s.end_of_block()\n"
     "    return entry(name, s.bytes(), method=8, crc=0, usize=259)  # the CRC tells what came\n"
     "import struct\n"
     "imploded = list(raw_entries(old + 'moby-imploded.zip', ['moby.0', 'moby.1']))\n"
     "shrunk = list(raw_entries(old + 'SHRUNK.ZIP', ['TEST1.XML']))\n"
     "plain = b''.join(b'%d pump litre\\r\\n' % i for i in range(3000))\n"
     "build('old.zip', [entry('a.txt', raw_deflate(plain), method=8, plain=plain), imploded[0],\n"
     "                  reaching_back('b', 2000), shrunk[0], reaching_back('c', 30000), imploded[1],\n"
     "                  reaching_back('d', 5000), entry('e.txt', raw_deflate(plain), method=8, plain=plain)])\n");
  // Only d and e.txt form a plan: the others are alone and small.
  ExpectAlike("old.zip", 2);
  // The old ones and the plain deflated ones come out; b, c and d carry no CRC of theirs.
  EXPECT_EQ(Extract("old.zip", true).Result, "5");
}

TEST_F(ExtractDecodeAhead, FilesMadeAheadAppearWholeWhereTheyWouldHaveBeenCreated) {
  // Python's zipfile, with modes and times: a.txt opens the plan (its file is
  // created in place, the thread's not taken), big.bin is too large to be made
  // ahead; the other seven may be.
  Py("import random, zipfile\n"
     "r = random.Random(8)\n"
     "def text(n): return b''.join(b'%d litre %d\\n' % (i, r.randrange(99)) for i in range(n))[:n]\n"
     "entries = [('d/a.txt', text(3000), 0o644), ('d/b.txt', text(20000), 0o640), ('d/e/c.txt', text(500), 0o755),\n"
     "           ('d/empty.txt', b'', 0o644), ('d/big.bin', r.randbytes(300000), 0o644),\n"
     "           ('d/r.txt', text(100), 0o444), ('d/f.txt', text(5000), 0o600), ('d/g.txt', text(7000), 0o644),\n"
     "           ('h.txt', text(1000), 0o664)]\n"
     "with zipfile.ZipFile('made.zip', 'w') as z:\n"
     "    for k, (name, data, mode) in enumerate(entries):\n"
     "        i = zipfile.ZipInfo(name, (2024, 3, 1 + k, 10, 20, 30 + 2 * k))\n"
     "        i.external_attr = (0o100000 | mode) << 16\n"
     "        i.compress_type = zipfile.ZIP_STORED if name == 'd/e/c.txt' else zipfile.ZIP_DEFLATED\n"
     "        z.writestr(i, data)\n");
  // What the events see of each file: none at its start, the whole at its end.
  const auto seen = [this](const AnsiString& F) {
    const std::string host = win::ToHostPath(F);
    struct stat st;
    return lstat(host.c_str(), &st) != 0 ? std::string("none") : std::to_string(st.st_size) + " bytes";
  };
  const auto watch = [this, seen](int Skipped) {
    Zip->OnStartUnZip = [this, seen, Skipped](TObject*, int I, const AnsiString& F, bool& Skip) {
      Log.push_back("start " + std::to_string(I) + " " + F + ": " + seen(F));
      Skip = I == Skipped;
    };
    Zip->OnEndUnZip = [this, seen](TObject*, int I, const AnsiString& F) {
      Log.push_back("end " + std::to_string(I) + " " + F + ": " + seen(F));
    };
  };
  struct {
    const char* Case;
    int Replayed;  // entries decoded on the thread
    int Named;     // of them, files made ahead and named
    std::function<void()> Setup;
  } cases[] = {
      {"every one it may", 9, 7, [watch] { watch(-1); }},
      {"names taken, one in another case: overwritten as ever", 9, 5,
       [this, watch] {
         watch(-1);
         Drive.WriteFile("out/d/f.txt", "old");
         Drive.WriteFile("out/d/G.TXT", "old");
         Zip->SetOverwriteMode(Always);
       }},
      {"a file put in the place by the start event", 9, 6,
       [this] {
         Zip->OnStartUnZip = [this](TObject*, int I, const AnsiString& F, bool&) {
           Log.push_back("start " + std::to_string(I) + " " + F);
           if (I == 7) Drive.WriteFile("out/d/g.txt", "theirs");
         };
       }},
      // The plan ends at the skipped one; g.txt opens the next.
      {"f.txt skipped by its start event", 8, 5, [watch] { watch(6); }},
      // Made with the attributes, which the caller no longer wants from r.txt on.
      {"attributes dropped by r.txt's start event", 9, 3,
       [this] {
         Zip->OnStartUnZip = [this](TObject*, int I, const AnsiString& F, bool&) {
           Log.push_back("start " + std::to_string(I) + " " + F);
           if (I == 5) Zip->SetRetainAttributes(false);
         };
       }},
      // f.txt and g.txt are refused; h.txt, alone and small, is decoded in place.
      {"d replaced by a link by f.txt's start event", 6, 4,
       [this] {
         Zip->OnStartUnZip = [this](TObject*, int I, const AnsiString& F, bool&) {
           Log.push_back("start " + std::to_string(I) + " " + F);
           if (I == 6) Sh("rm -rf elsewhere && mkdir elsewhere && mv out/d out/was && ln -s ../elsewhere out/d");
         };
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    const TOutcome ahead = ExpectAlike("made.zip", c.Replayed, [this, &c] {
      Zip->SetRetainAttributes(true);
      c.Setup();
    });
    EXPECT_EQ(ahead.Named, c.Named);
  }
  Sh("test -z \"$(ls -A elsewhere)\"");  // nothing was named through the link
}

}  // namespace
}  // namespace extract_test
