// Shrunk, reduced and imploded entries through TVCLUnZip: the real archives
// of tests/fixtures/legacy against their stored CRC-32, `unzip` and `7z`, and
// archives whose legacy data is bad or cut short.
#include <string>
#include <vector>

#include "tests/zip/ExtractTestSupport.h"

namespace {

using namespace extract_test;
using namespace kp;
using namespace vcl;

// Fixture("") yields the directory itself with a trailing slash; the Python scripts below append
// archive names to it.
std::string Fixture(const std::string& Name) {
  return testing_support::SourceDir() + "/tests/fixtures/legacy/" + Name;
}

class LegacyArchive : public ExtractTest {};

// For each fixture, Python's zipfile lists the entries, and then the archive is extracted. The
// count must match and no event may log "badcrc". Where the tools can read the archive, each file
// must equal the listed size and the output of unzip and 7z.
TEST_F(LegacyArchive, EveryEntryMatchesItsCrcAndTheRealTools) {
  struct TArchive {
    const char* Name;
    bool ToolsRead;  // neither unzip nor 7z reads reduced entries
  };
  const TArchive archives[] = {
      {"shrink.zip", true},
      {"SHRUNK.ZIP", true},
      {"reduce.zip", false},
      {"implode.zip", true},
      {"imploding-4Kdict-2trees.zip", true},
      {"imploding-8Kdict-3trees.zip", true},
      {"lorem-ipsum-implode.zip", true},
      {"moby-imploded.zip", true},
  };
  LogEvents();
  for (const TArchive& a : archives) {
    const std::string name = a.Name;
    const std::vector<zip_oracle::OracleEntry> entries = zip_oracle::PythonDirectory(Fixture(name));
    // Clearing the log for each archive limits the badcrc check to that archive's events.
    Log.clear();
    Sh("cp '" + Fixture(name) + "' . && chmod u+w '" + name + "'");
    Open(name);
    Zip->SetDoAll(true);
    // Each archive gets its own destination, so names that several archives share, such as
    // first.txt, do not overwrite one another. Out(name + "/" + ...) reads from there.
    Zip->SetDestDir("C:\\out\\" + name);
    EXPECT_EQ(Zip->UnZip(), static_cast<int>(entries.size())) << name;
    for (const std::string& line : Log)
      EXPECT_EQ(line.rfind("badcrc", 0), std::string::npos) << name << ": " << line;
    // reduce.zip is still checked below, against first.txt.
    if (!a.ToolsRead) continue;
    // Both tools extract into directories named after the archive. The output of 7z is discarded.
    Sh("mkdir -p unzip 7z && unzip -q -d 'unzip/" + name + "' '" + name +
       "' && 7z x -bd -y -o'7z/" + name + "' '" + name + "' >/dev/null");
    for (const zip_oracle::OracleEntry& e : entries) {
      const std::string ours = Out(name + "/" + e.Name);
      EXPECT_EQ(ours.size(), e.UncompressedSize) << name << " " << e.Name;
      // EXPECT_TRUE on the comparison keeps a failure from printing whole file contents.
      EXPECT_TRUE(ours == Drive.ReadFile("unzip/" + name + "/" + e.Name)) << name << " " << e.Name;
      EXPECT_TRUE(ours == Drive.ReadFile("7z/" + name + "/" + e.Name)) << name << " " << e.Name;
    }
  }
  // No message box was raised during any of the extractions.
  EXPECT_TRUE(UI.Boxes.empty());

  // The same text shrunk, reduced and imploded.
  const std::string first = testing_support::ReadHostFile(Fixture("first.txt"));
  ASSERT_EQ(first.size(), 1092u);
  // shrink.zip stores the name in upper case.
  EXPECT_EQ(Out("shrink.zip/FIRST.TXT"), first);
  EXPECT_EQ(Out("reduce.zip/first.txt"), first);
  EXPECT_EQ(Out("implode.zip/first.txt"), first);
  // Every entry of the Unix archive of the 1980s, one of them shrunk.
  EXPECT_EQ(zip_oracle::PythonDirectory(Fixture("moby-imploded.zip")).size(), 135u);
}

TEST_F(LegacyArchive, BadOrShortDataFailsTheCrcAndLeavesNoFile) {
  // original() finds an entry's raw data: bytes 26 to 29 of its local header hold the name and
  // extra lengths, and the data starts after the 30 fixed bytes and both. like() copies that data
  // under a new name with the same method, CRC and flags, optionally cut or with a false
  // uncompressed size.
  Py(R"(
import struct
def original(archive, name):
    path = ')" +
     Fixture("") + R"(' + archive
    import zipfile
    i = zipfile.ZipFile(path).getinfo(name)
    d = open(path, 'rb').read()
    o = i.header_offset
    n, m = struct.unpack('<HH', d[o + 26:o + 30])
    return i, d[o + 30 + n + m:o + 30 + n + m + i.compress_size]
def like(new_name, archive, name, cut=None, usize=None):
    i, raw = original(archive, name)
    if cut is not None:
        raw = raw[:cut]
    return entry(new_name, raw, method=i.compress_type, crc=i.CRC, flag=i.flag_bits,
                 usize=i.file_size if usize is None else usize)
# A length tree of 63 codes (16 + 16 + 16 + 15, all 6 bits) where 64 belong.
short_tree = b'\x03\xF5\xF5\xF5\xE5' + b'\x03\xF5\xF5\xF5\xF5' + b'\xFF' * 20
entries = [
    entry('tree_63_of_64', short_tree, method=6, plain=b'hello'),
    like('shrunk_cut', 'shrink.zip', 'FIRST.TXT', cut=300),
    like('reduced_cut', 'reduce.zip', 'first.txt', cut=400),
    like('imploded_cut', 'implode.zip', 'first.txt', cut=300),
    like('lorem_cut', 'lorem-ipsum-implode.zip', 'LOREM.TXT', cut=30000),
    # The whole data, but a size far beyond it: decoding stops soon after the
    # data ends, and the CRC decides.
    like('imploded_claims_more', 'implode.zip', 'first.txt', usize=0x7FFFFFFF),
    like('reduced_claims_more', 'reduce.zip', 'first.txt', usize=0x7FFFFFFF),
    like('sound', 'implode.zip', 'first.txt'),
]
build('bad.zip', entries)
)");
  Open("bad.zip");
  Zip->SetDoAll(true);
  LogEvents();
  // Of the eight entries, only reduced_claims_more and sound come out.
  EXPECT_EQ(Zip->UnZip(), 2);
  std::vector<std::string> bad;
  for (const std::string& line : Log)
    if (line.rfind("badcrc", 0) == 0) bad.push_back(line);
  // The numbers match the positions of the first six entries in the list, one failed CRC each.
  EXPECT_EQ(bad, (std::vector<std::string>{"badcrc 0", "badcrc 1", "badcrc 2", "badcrc 3",
                                           "badcrc 4", "badcrc 5"}));
  for (const char* name : {"tree_63_of_64", "shrunk_cut", "reduced_cut", "imploded_cut",
                           "lorem_cut", "imploded_claims_more"})
    EXPECT_FALSE(OutExists(name)) << name;
  // Reduce stops exactly where its data ends, which here is the whole text.
  const std::string first = testing_support::ReadHostFile(Fixture("first.txt"));
  // The whole reduced data is there, so its CRC matches despite the size it claims.
  EXPECT_EQ(Out("reduced_claims_more"), first);
  EXPECT_EQ(Out("sound"), first);
  EXPECT_TRUE(UI.Boxes.empty());
}

// The Python code runs the traditional ZIP cipher: the three keys are stirred by each password
// byte. Then 12 header bytes, the last being the CRC's top byte, are encrypted ahead of the
// imploded data, and flag bit 0 is set.
TEST_F(LegacyArchive, EncryptedImplodedEntry) {
  // zip -P writes deflated or stored data only; the imploded data of a real
  // archive is encrypted here with the traditional cipher by hand.
  Py(R"(
import struct, zipfile, zlib
path = ')" +
     Fixture("lorem-ipsum-implode.zip") + R"('
i = zipfile.ZipFile(path).getinfo('LOREM.TXT')
d = open(path, 'rb').read()
o = i.header_offset
n, m = struct.unpack('<HH', d[o + 26:o + 30])
raw = d[o + 30 + n + m:o + 30 + n + m + i.compress_size]
def crc_step(c, b):
    return zlib.crc32(bytes([b]), c ^ 0xFFFFFFFF) ^ 0xFFFFFFFF
keys = [0x12345678, 0x23456789, 0x34567890]
def update(b):
    keys[0] = crc_step(keys[0], b)
    keys[1] = (keys[1] + (keys[0] & 0xFF)) & 0xFFFFFFFF
    keys[1] = (keys[1] * 134775813 + 1) & 0xFFFFFFFF
    keys[2] = crc_step(keys[2], keys[1] >> 24)
def encrypt(data):
    out = bytearray()
    for b in data:
        t = (keys[2] | 2) & 0xFFFF
        out.append(b ^ (((t * (t ^ 1)) >> 8) & 0xFF))
        update(b)
    return bytes(out)
for c in b'pump7':
    update(c)
header = bytes(range(11)) + bytes([i.CRC >> 24])
stored = encrypt(header + raw)
build('enc.zip', [entry('LOREM.TXT', stored, method=6, crc=i.CRC, usize=i.file_size, flag=i.flag_bits | 1)])
)");
  Open("enc.zip");
  Zip->SetDoAll(true);
  Zip->SetPassword("pump7");
  // The entry decrypts with the same password and explodes.
  EXPECT_EQ(Zip->UnZip(), 1);
  Sh("unzip -q -d ref '" + Fixture("lorem-ipsum-implode.zip") + "'");
  // The reference is unzip's output from the unencrypted fixture.
  EXPECT_TRUE(Out("LOREM.TXT") == Drive.ReadFile("ref/LOREM.TXT"));
}

}  // namespace
