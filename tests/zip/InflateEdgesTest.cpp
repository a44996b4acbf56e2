// Inflate and Deflate64 where input, output and window run out: the decoder
// takes the common case many symbols at a time while the input buffer holds
// plenty and the window has room, and one symbol at a time at the edges. Fed
// one byte per refill it never has plenty, so every stream here is decoded
// both ways (and the common case once more without BMI2) and must give the
// same code, bytes and output chunks, and the bytes the oracle gives
// (Python's zlib, 7z, or the stream's own maker).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TempDrive.h"
#include "tests/zip/MemoryPipe.h"
#include "zip/codecs/Inflate.h"

namespace {

using testing_support::TempDrive;
using zip_test::TMemoryPipe;

struct TOutcome {
  int Code;  // -1: stopped by the output limit
  std::string Out;
  std::vector<int> Chunks;
  bool operator==(const TOutcome&) const = default;
};

TOutcome Decode(const std::string& stream, bool deflate64, size_t refill, size_t limit) {
  auto work = std::make_unique<kp::TCodecWorkArea>();
  TMemoryPipe pipe(stream, limit, refill);
  work->Pipe = &pipe;
  work->StartEntry(static_cast<int64_t>(stream.size()), static_cast<int64_t>(limit));
  int code = -1;
  try {
    code = deflate64 ? kp::Inflate64(*work) : kp::Inflate(*work);
  } catch (const TMemoryPipe::TooBig&) {
  }
  return {code, pipe.Out, pipe.Chunks};
}

// Decodes with whole refills (the common case at full speed) and with one
// byte per refill (every symbol at an input edge); both must agree.
TOutcome DecodeBothWays(const std::string& stream, bool deflate64, size_t limit,
                        const std::string& what) {
  const TOutcome whole = Decode(stream, deflate64, kp::TCodecWorkArea::ChunkSize, limit);
  const TOutcome bytewise = Decode(stream, deflate64, 1, limit);
  EXPECT_TRUE(whole == bytewise) << what << ": codes " << whole.Code << " and " << bytewise.Code
                                 << ", " << whole.Out.size() << " and " << bytewise.Out.size()
                                 << " bytes";
  // The fast loop's build without BMI2 (the one that ran, where the
  // processor lacks it) agrees too.
  kp::SetInflateBmi2(false);
  const TOutcome plain = Decode(stream, deflate64, kp::TCodecWorkArea::ChunkSize, limit);
  kp::SetInflateBmi2(true);
  EXPECT_TRUE(plain == whole) << what << ": the fast loop without BMI2";
  return whole;
}

// Streams listed by a Python script in Dir: "name" with name.data and
// name.deflated beside it.
std::vector<std::string> Listed(const TempDrive& drive) {
  std::istringstream list(drive.ReadFile("list"));
  std::vector<std::string> names;
  for (std::string name; list >> name;) names.push_back(name);
  return names;
}

// Each stream the script listed (NAME.deflated, a Deflate64 one when
// Deflate64 is set or its name is listed with ".64") decodes both ways to
// NAME.data; returns how many were listed.
size_t ExpectListedStreamsDecode(const TempDrive& drive, bool deflate64 = false) {
  const std::vector<std::string> names = Listed(drive);
  for (std::string name : names) {
    const bool is64 = deflate64 || name.ends_with(".64");
    if (name.ends_with(".64")) name.resize(name.size() - 3);
    const std::string data = drive.ReadFile(name + ".data");
    const TOutcome r = DecodeBothWays(drive.ReadFile(name + ".deflated"), is64, data.size(), name);
    EXPECT_EQ(r.Code, kp::inflateOk) << name;
    EXPECT_TRUE(r.Out == data) << name;
  }
  return names.size();
}

// SOURCE in the script is the source tree.
void RunScript(const TempDrive& drive, const std::string& script) {
  drive.WriteFile("make.py", "SOURCE = '" + testing_support::SourceDir() + "'\n" + script);
  ASSERT_EQ(testing_support::RunCommand("cd " + drive.Root() + " && python3 make.py"), 0);
}

// Many streams made by zlib: every level, small and full windows, the
// strategies, data from runs to far repeats, sizes that end anywhere.
TEST(InflateEdges, ZlibStreamsAtEveryLevel) {
  TempDrive drive;
  RunScript(drive, R"(
import random, zlib
r = random.Random(16)
words = b'pump tank nozzle litre price card fuel diesel total counter'.split()
def text(n): return b' '.join(r.choice(words) for _ in range(n // 5))[:n]
def runs(n): return b''.join(bytes([r.randrange(4)]) * r.randrange(1, 600) for _ in range(n // 300))[:n]
def far(n):
    block = r.randbytes(r.randrange(100, 33000))
    return (block + r.randbytes(r.randrange(0, 2000))) * (n // len(block) + 1)
def mixed(n): return b''.join(r.choice((text, runs, r.randbytes))(r.randrange(1, 5000)) for _ in range(n // 2500))
def short_periods(n): return bytes(r.randrange(256) for _ in range(r.randrange(2, 8))) * (n // 2)
kinds = (text, runs, far, mixed, short_periods)
strategies = (zlib.Z_DEFAULT_STRATEGY, zlib.Z_FILTERED, zlib.Z_RLE, zlib.Z_FIXED, zlib.Z_HUFFMAN_ONLY)
names = []
for level in range(10):
    for k, kind in enumerate(kinds):
        data = kind(r.randrange(1, 120000))[:r.randrange(1, 150000)]
        wbits = 15 if k % 2 == 0 else r.randrange(9, 16)
        strategy = strategies[(level + k) % len(strategies)]
        c = zlib.compressobj(level, zlib.DEFLATED, -wbits, r.randrange(1, 10), strategy)
        stream = c.compress(data) + c.flush()
        assert zlib.decompress(stream, -15) == data
        name = 's%d_%d' % (level, k)
        open(name + '.data', 'wb').write(data)
        open(name + '.deflated', 'wb').write(stream)
        names.append(name)
open('list', 'w').write('\n'.join(names))
)");
  EXPECT_EQ(ExpectListedStreamsDecode(drive), 50u);
}

// Codes of every length up to the longest the format allows: the decode
// tables give codes longer than their first level a second one, sized by the
// codes under each prefix. zlib cuts skewed code sets down to 15 bits: bytes
// drawn with halving odds give literal codes of 1 to 15 bits, matches whose
// distances are drawn so give distance codes as long, and a small alphabet
// with a few rare outliers gives a second level only a few codes fill.
TEST(InflateEdges, CodesOfEveryLength) {
  TempDrive drive;
  RunScript(drive, R"(
import random, zlib
r = random.Random(1500)
def halving(n): return min(int(r.expovariate(0.69)), n - 1)  # odds of k about 2^-k
def literals(n): return bytes(halving(256) for _ in range(n))
def distances(n):
    data = bytearray(r.randbytes(33000))
    while len(data) < n:
        k = halving(30)  # distance code k
        low = [1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193, 257, 385, 513, 769, 1025,
               1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769][k:k + 2]
        d = r.randrange(low[0], low[1])
        for _ in range(r.randrange(4, 12)): data.append(data[-d])
        data += r.randbytes(1)
    return bytes(data[:n])
def outliers(n): return bytes(r.choice(b'ab') if r.random() < 0.999 else r.randrange(256) for _ in range(n))
names = []
for name, data, strategy in (('literals', literals(200000), zlib.Z_HUFFMAN_ONLY),
                             ('distances', distances(300000), zlib.Z_DEFAULT_STRATEGY),
                             ('outliers', outliers(100000), zlib.Z_HUFFMAN_ONLY)):
    c = zlib.compressobj(9, zlib.DEFLATED, -15, 9, strategy)
    stream = c.compress(data) + c.flush()
    open(name + '.data', 'wb').write(data)
    open(name + '.deflated', 'wb').write(stream)
    names.append(name)
open('list', 'w').write('\n'.join(names))
)");
  EXPECT_EQ(ExpectListedStreamsDecode(drive), 3u);
}

// Streams cut short (the input ends inside a symbol, and zero bits follow the
// data: the decoder goes on into them until an end, an error or its stop),
// with a bit flipped (bad codes, distances before the data, lengths past the
// entry's size), and with the output stopped mid-match: whatever the outcome,
// both ways reach the same one; a stopped output holds what zlib decodes up
// to there.
TEST(InflateEdges, CutDamagedAndStoppedStreams) {
  TempDrive drive;
  RunScript(drive, R"(
import random, zlib
r = random.Random(61)
data = b''.join(r.choice((b'pump tank ' * r.randrange(1, 40), r.randbytes(r.randrange(1, 300)),
                           b'\0' * r.randrange(1, 2000))) for _ in range(300))
c = zlib.compressobj(9, zlib.DEFLATED, -15)
open('s.data', 'wb').write(data)
open('s.deflated', 'wb').write(c.compress(data) + c.flush())
)");
  const std::string data = drive.ReadFile("s.data");
  const std::string stream = drive.ReadFile("s.deflated");
  std::mt19937 random(16);
  auto isPrefix = [&](const std::string& out) { return data.compare(0, out.size(), out) == 0; };
  for (int i = 0; i < 40; ++i) {
    const size_t cut = i < 8 ? stream.size() - i : random() % stream.size();
    DecodeBothWays(stream.substr(0, cut), false, data.size(), "cut at " + std::to_string(cut));
  }
  for (int i = 0; i < 60; ++i) {
    std::string damaged = stream;
    const size_t at = random() % damaged.size();
    damaged[at] = static_cast<char>(damaged[at] ^ (1 << (random() % 8)));
    DecodeBothWays(damaged, false, data.size() + 1000, "bit flipped at " + std::to_string(at));
  }
  for (size_t limit :
       {size_t{1}, size_t{15999}, size_t{16000}, size_t{16001}, data.size() / 3, data.size() - 1}) {
    const TOutcome r = DecodeBothWays(stream, false, limit, "limit " + std::to_string(limit));
    EXPECT_EQ(r.Code, -1) << limit;
    EXPECT_TRUE(isPrefix(r.Out)) << limit;
  }
}

// Streams of fixed codes written symbol by symbol, for what no compressor
// here says on purpose: a match of the full window's distance right after
// another match (the bytes past a match must stay as they were, for every
// short distance and every length across the copy's words), matches
// whose source or copy crosses the window's end, runs of distance 1 to 7
// over it, and for Deflate64 lengths of 16 extra bits and distances past
// 32 KiB. The maker replays its own symbols for the expected bytes; zlib
// checks the Deflate streams too.
TEST(InflateEdges, MatchesAcrossTheWindowsEnd) {
  TempDrive drive;
  RunScript(drive, R"(
import random, sys, zlib
sys.path.insert(0, SOURCE + '/tests/fixtures/extract')
from fixedcodes import FixedCodes
r = random.Random(1951)

class Writer(FixedCodes):  # one last block; keeps the bytes its symbols stand for
    def __init__(self, deflate64):
        super().__init__()
        self.d64, self.data = deflate64, bytearray()
    def literal(self, b):
        self.symbol(b); self.data.append(b)
    def match(self, length, distance):
        if self.d64 and (length > 258 or length == 258 and r.random() < 0.5):
            self.long_length(length)
        else:
            self.length(length, self.d64)
        self.distance(distance)
        for _ in range(length): self.data.append(self.data[-distance])
    def end(self):
        self.end_of_block()
        return self.bytes(), bytes(self.data)

def case(name, deflate64, steps):
    w = Writer(deflate64)
    window = 65536 if deflate64 else 32768
    for step in steps(w, window): pass
    stream, data = w.end()
    if not deflate64: assert zlib.decompress(stream, -15) == data
    open(name + '.data', 'wb').write(data)
    open(name + '.deflated', 'wb').write(stream)
    names.append(name + ('.64' if deflate64 else ''))

def literals(w, n):
    for _ in range(n): w.literal(r.randrange(256))

def full_distance(w, window):
    literals(w, window)
    for i in range(300):  # a short match, then one from the full window back
        w.match(r.randrange(3, 20), r.randrange(1, 40))
        w.match(r.randrange(3, 258), window)
        literals(w, r.randrange(0, 3))
    yield

def across_the_end(w, window):
    literals(w, 300)
    while len(w.data) < 5 * window:
        left = window - len(w.data) % window
        if left < 300:  # a long match that the window's end cuts
            w.match(258, r.choice((1, 2, 3, 5, 7, 8, 9, 16, 17, 100, min(len(w.data), window))))
        elif r.random() < 0.3:
            w.literal(r.randrange(256))
        else:
            w.match(r.randrange(3, 259), r.randrange(1, min(len(w.data), window) + 1))
    yield

def deflate64_long(w, window):
    literals(w, 1000)
    while len(w.data) < 4 * window:
        w.match(r.choice((259, 300, 4000, 65538, r.randrange(3, 65539))),
                r.randrange(1, min(len(w.data), window) + 1))
        literals(w, r.randrange(0, 4))
    yield

def behind_the_wrap(w, window):
    # Matches whose source lies in the far part of the ring, the round before:
    # whole before the window's end, cut by it, apart from the copy, or
    # running into it.
    literals(w, window + 100)
    while len(w.data) < 4 * window:
        pos = len(w.data) % window
        length = r.randrange(3, 259)
        distance = r.choice((pos + 1, pos + length - 1, pos + length, pos + length + 1,
                             window - length - 1, window - length, window - length + 1, window - 1,
                             r.randrange(pos + 1, window + 1)))
        w.match(length, max(1, min(distance, window)))
        literals(w, r.randrange(0, 3))
    yield

def to_the_end(w, window):
    # Matches that end exactly at the window's end, then literals: the full
    # window is flushed before the next byte goes in (found by the fuzzer).
    literals(w, 40)
    while len(w.data) < 3 * window:
        left = window - len(w.data) % window
        limit = 65538 if w.d64 else 258
        if 3 <= left <= limit:
            w.match(left, r.randrange(1, min(len(w.data), window) + 1))
            literals(w, r.randrange(1, 40))
        elif left < 3:
            literals(w, left)
        else:
            w.match(r.randrange(3, 259), r.randrange(1, min(len(w.data), window) + 1))
    yield

def every_short_distance(w, window):
    # Every distance up to 33 with every length across the copy's words (8,
    # 16 and 32 bytes), each followed by a match from the full window back,
    # which reads the bytes just past the one before: the copy may store
    # words past a match's end but must leave those bytes as they were.
    literals(w, window)
    for distance in range(1, 34):
        for length in list(range(3, 50)) + [63, 64, 65, 257, 258]:
            w.match(length, distance)
            w.match(r.randrange(3, 40), window)
            literals(w, r.randrange(0, 2))
    yield

names = []
case('every_short_distance', False, every_short_distance)
case('every_short_distance64', True, every_short_distance)
case('to_the_end', False, to_the_end)
case('to_the_end64', True, to_the_end)
case('behind_the_wrap', False, behind_the_wrap)
case('behind_the_wrap64', True, behind_the_wrap)
case('full_distance', False, full_distance)
case('across_the_end', False, across_the_end)
case('full_distance64', True, full_distance)
case('across_the_end64', True, across_the_end)
case('long_matches64', True, deflate64_long)
open('list', 'w').write('\n'.join(names))
)");
  EXPECT_EQ(ExpectListedStreamsDecode(drive), 11u);
}

// Deflate64 streams of 7-Zip (its 64 KiB window, lengths past 258) at three
// levels, taken out of the archive's entries by their local headers.
TEST(InflateEdges, SevenZipDeflate64) {
  TempDrive drive;
  RunScript(drive, R"(
import random, os
r = random.Random(64)
os.makedirs('src', exist_ok=True)
block = r.randbytes(50000)
open('src/far.bin', 'wb').write(block + r.randbytes(9000) + block + b'a' * 70000 + block[:999] * 40)
open('src/text.txt', 'w').write(''.join('pump %d tank %d\n' % (i % 17, i * 31 % 1000) for i in range(60000)))
open('src/mixed.bin', 'wb').write(b''.join(r.choice((b'\0' * r.randrange(1, 5000), r.randbytes(r.randrange(1, 500)),
                                            block[:r.randrange(3, 3000)])) for _ in range(400)))
)");
  for (const char* level : {"-mx=1", "-mx=5", "-mx=9"}) {
    SCOPED_TRACE(level);
    ASSERT_EQ(testing_support::RunCommand(
                  "cd " + drive.Root() + "/src && rm -f ../d.zip && 7z a -bd -tzip -mm=Deflate64 " +
                  level + " ../d.zip far.bin text.txt mixed.bin >/dev/null"),
              0);
    RunScript(drive, R"(
import struct, zipfile
names = []
with zipfile.ZipFile('d.zip') as z:
    raw = open('d.zip', 'rb').read()
    for i in z.infolist():
        assert i.compress_type == 9
        n, m = struct.unpack_from('<HH', raw, i.header_offset + 26)
        start = i.header_offset + 30 + n + m
        name = i.filename.replace('.', '_')
        open(name + '.deflated', 'wb').write(raw[start:start + i.compress_size])
        open(name + '.data', 'wb').write(open('src/' + i.filename, 'rb').read())
        names.append(name)
open('list', 'w').write('\n'.join(names))
)");
    ExpectListedStreamsDecode(drive, true);
  }
}

}  // namespace
