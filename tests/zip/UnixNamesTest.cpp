// Names that zip on Unix stores as the file system gives them: UTF-8 bytes
// with neither the UTF-8 flag nor a Unicode path field. They are read as UTF-8
// where the entry was made on Unix and the bytes are UTF-8; every other name
// keeps its OEM (CP866) reading. unzip, 7z and Python's zipfile judge them.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "platform/CodePages.h"
#include "tests/zip/ZipOracle.h"
#include "zip/EntryNames.h"
#include "zip/VCLUnZip.h"

using namespace kp;
using namespace zip_oracle;
using testing_support::RunCommand;
using testing_support::TempDrive;

namespace {

const char kNoAnsiForm[] = "its name has characters the ANSI code page cannot hold";

// The entry's path in UTF-8 with '/' separators, as unzip and 7z list it.
std::string ListedPath(const TZipHeaderInfo& e) {
  std::string path = win::AnsiToUtf8(e.Directory() + e.FileName());
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

std::vector<std::string> Lines(const std::string& text, const std::string& prefix = "") {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line.substr(prefix.size()));
  return out;
}

// The files zip is given, by their names' bytes (Python literals), and what
// each becomes: read as UTF-8, or as CP866 (utf8 false), or refused.
struct TStoredName {
  const char* bytes;
  const char* name;  // UTF-8 text; "" when the name is refused
  bool utf8;
};
const TStoredName kZipNames[] = {
    {"'Пр.dat'.encode()", "Пр.dat", true},
    {"'Цены/прайс.txt'.encode()", "Цены/прайс.txt", true},
    {"'Отчет.txt'.encode('cp866')", "Отчет.txt", false},  // 0x8E cannot start UTF-8
    {"b'\\xe0\\x80\\x81.txt'", "рАБ.txt", false},           // CP866 "рАБ": an overlong UTF-8 form
    {"b'\\xd0\\x9f\\xd1.txt'", "", false},                   // UTF-8 "Пр" cut short: box drawing in CP866
    {"b'readme.txt'", "readme.txt", false},
};

class UnixNames : public ::testing::Test {
 protected:
  // Creates the files of kZipNames in src/ and zips them with Options under a
  // UTF-8 locale into t.zip.
  void ZipNames(const std::string& Options) {
    std::string script = "import os\nos.makedirs('src/' + 'Цены', exist_ok=True)\n";
    for (const TStoredName& n : kZipNames)
      script += "open(b'src/' + " + std::string(n.bytes) + ", 'w').write('x')\n";
    ASSERT_EQ(RunPython(drive.Root(), script), 0);
    ASSERT_EQ(RunCommand("cd '" + drive.Root() + "/src' && LC_ALL=C.UTF-8 zip -q -D " + Options +
                         " ../t.zip * 'Цены'/*"),
              0);
  }
  // The entries of Archive, by their stored bytes.
  std::map<std::string, const TZipHeaderInfo*> ByStoredName(TVCLUnZip& z, const std::string& Archive) {
    z.SetDoProcessMessages(false);
    z.SetZipName("C:\\" + Archive);
    z.OpenArchive();
    std::map<std::string, const TZipHeaderInfo*> entries;
    for (int i = 0; i < z.EntryCount(); ++i) entries[z.Entry(i).StoredName()] = &z.Entry(i);
    return entries;
  }
  // Every name of kZipNames reads as the table says.
  void ExpectTableNames(TVCLUnZip& z, const std::string& Archive, bool Utf8Read) {
    const auto entries = ByStoredName(z, Archive);
    ASSERT_EQ(entries.size(), std::size(kZipNames));
    std::string raw;
    for (const TStoredName& n : kZipNames) {
      ASSERT_EQ(RunPython("/", "import sys\nsys.stdout.buffer.write(" + std::string(n.bytes) + ")", &raw), 0);
      SCOPED_TRACE(n.bytes);
      ASSERT_EQ(entries.count(raw), 1u);
      const TZipHeaderInfo& e = *entries.at(raw);
      const bool utf8 = n.utf8 && Utf8Read;
      EXPECT_EQ(e.StoredNameIsUtf8(), utf8);
      if (!utf8 && n.utf8) {
        EXPECT_EQ(NameRefusal(e), kNoAnsiForm);  // read as CP866: box drawing
      } else if (*n.name == '\0') {
        EXPECT_EQ(NameRefusal(e), kNoAnsiForm);
      } else {
        EXPECT_EQ(ListedPath(e), n.name);
        EXPECT_EQ(NameRefusal(e), "");
      }
    }
  }

  TempDrive drive;
};

TEST_F(UnixNames, ZipUnderAUtf8LocaleIsReadAsUnzipAnd7zListIt) {
  ZipNames("");
  // What zip wrote: Unix host, no UTF-8 flag, no Unicode path field.
  std::string facts;
  ASSERT_EQ(RunPython(drive.Root(), R"(
import zipfile
for i in zipfile.ZipFile('t.zip').infolist():
    print(i.create_system, i.flag_bits & 0x800, b'up' in i.extra))",
                      &facts),
            0);
  for (const std::string& line : Lines(facts)) EXPECT_EQ(line, "3 0 False");

  TVCLUnZip z(nullptr);
  ExpectTableNames(z, "t.zip", true);

  // The names read as UTF-8 are the ones unzip and 7z list; those read as
  // CP866 are Python's CP866 reading of the same bytes.
  std::string unzipOut, sevenOut, pythonOut;
  ASSERT_EQ(RunCommand("cd '" + drive.Root() + "' && LC_ALL=C.UTF-8 unzip -Z1 t.zip", &unzipOut), 0);
  ASSERT_EQ(RunCommand("cd '" + drive.Root() + "' && LC_ALL=C.UTF-8 7z l -slt t.zip", &sevenOut), 0);
  ASSERT_EQ(RunPython(drive.Root(), R"(
import zipfile, sys
for i in zipfile.ZipFile('t.zip').infolist():
    sys.stdout.buffer.write(i.orig_filename.encode('cp437').decode('cp866').encode() + b'\n'))",
                      &pythonOut),
            0);
  const std::vector<std::string> byUnzip = Lines(unzipOut), by7z = Lines(sevenOut, "Path = "),
                                 byPython = Lines(pythonOut);
  ASSERT_EQ(byUnzip.size(), std::size(kZipNames));
  ASSERT_EQ(byPython.size(), std::size(kZipNames));
  ASSERT_EQ(by7z.size(), std::size(kZipNames) + 1);  // the archive itself first
  for (int i = 0; i < z.EntryCount(); ++i) {
    const TZipHeaderInfo& e = z.Entry(i);
    const size_t k = static_cast<size_t>(i);
    SCOPED_TRACE(byUnzip[k]);
    if (!NameRefusal(e).empty()) continue;
    if (e.StoredNameIsUtf8()) {
      EXPECT_EQ(ListedPath(e), byUnzip[k]);
      EXPECT_EQ(ListedPath(e), by7z[k + 1]);
    } else {
      EXPECT_EQ(ListedPath(e), byPython[k]);
    }
  }
}

TEST_F(UnixNames, LocalHeadersTellUnixByTheOwnerField) {
  // A stub before the archive puts every offset out of place: the directory
  // is rebuilt from the local headers, which record no host. zip writes a
  // Unix owner field there unless -X leaves the extra fields out; without
  // one nothing says Unix, and the names keep their CP866 reading.
  for (const bool withOwner : {true, false}) {
    SCOPED_TRACE(withOwner ? "zip" : "zip -X");
    ZipNames(withOwner ? "" : "-X");
    ASSERT_EQ(RunCommand("cd '" + drive.Root() + "' && head -c 5000 /dev/zero > s.exe && cat t.zip >> s.exe && "
                         "rm t.zip"),
              0);
    TVCLUnZip z(nullptr);
    ExpectTableNames(z, "s.exe", withOwner);
    EXPECT_TRUE(z.DirectoryRebuilt());
  }
}

TEST_F(UnixNames, OnlyUnixHostsWithoutAnyMarkGetTheUtf8Reading) {
  // Python's zipfile writes each name under an ASCII placeholder of the same
  // length, replaced afterwards by the bytes a given archiver would store;
  // the host and the UTF-8 flag are set as that archiver sets them, and the
  // Unicode path field (0x7075) carries the CRC-32 of the stored bytes, or a
  // wrong one as after a rename by a tool that does not know the field.
  struct Case {
    const char* what;
    int host;  // 0 MS-DOS, 3 Unix, 11 NTFS
    bool flag;
    const char* bytes;
    const char* unicodePath;  // "" none
    bool crcRight;
    const char* name;  // UTF-8; "" refused
    bool utf8;
  } cases[] = {
      {"Unix, UTF-8 bytes", 3, false, "'Пр.dat'.encode()", "", true, "Пр.dat", true},
      {"MS-DOS, UTF-8 bytes", 0, false, "'Пр.dat'.encode()", "", true, "", false},
      {"NTFS, UTF-8 bytes", 11, false, "'Пр.dat'.encode()", "", true, "", false},
      {"MS-DOS, CP866 that is valid UTF-8", 0, false, "'сАБ.txt'.encode('cp866')", "", true, "сАБ.txt", false},
      // The same bytes from Unix are UTF-8 (U+1001): the rule's price.
      {"Unix, CP866 that is valid UTF-8", 3, false, "'сАБ.txt'.encode('cp866')", "", true, "", true},
      {"Unix, flagged UTF-8", 3, true, "'Пр.dat'.encode()", "", true, "Пр.dat", true},
      {"Unix, Unicode path field", 3, false, "'Пр.dat'.encode()", "Цены.txt", true, "Цены.txt", true},
      {"Unix, stale Unicode path field", 3, false, "'Пр.dat'.encode()", "Цены.txt", false, "Пр.dat", true},
      {"MS-DOS, stale Unicode path field", 0, false, "'Отчет.txt'.encode('cp866')", "Цены.txt", false,
       "Отчет.txt", false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Appended, not added up: GCC's -O3 warns falsely (-Wrestrict) on
    // "..." + string chains.
    const std::string archive = std::string("h").append(std::to_string(n++)).append(".zip");
    std::string script = "raw = ";
    script.append(c.bytes).append("\nunicode_path = '").append(c.unicodePath).append("'.encode()\n");
    script.append("host = ").append(std::to_string(c.host)).append("\nflag = ").append(c.flag ? "0x800" : "0");
    script.append("\ncrc_xor = ").append(c.crcRight ? "0" : "1").append("\narchive = '").append(archive);
    script.append(R"('
import struct, zipfile, zlib
info = zipfile.ZipInfo('Q' * len(raw), (2024, 5, 6, 7, 8, 10))
info.create_system = host
info.flag_bits |= flag
if unicode_path:
    crc = zlib.crc32(raw) ^ crc_xor
    info.extra = struct.pack('<HHBI', 0x7075, 5 + len(unicode_path), 1, crc) + unicode_path
with zipfile.ZipFile(archive, 'w') as z:
    z.writestr(info, 'x')
data = open(archive, 'rb').read()
assert data.count(b'Q' * len(raw)) == 2
open(archive, 'wb').write(data.replace(b'Q' * len(raw), raw)))");
    ASSERT_EQ(RunPython(drive.Root(), script), 0);
    TVCLUnZip z(nullptr);
    z.SetZipName("C:\\" + archive);
    z.OpenArchive();
    ASSERT_EQ(z.EntryCount(), 1);
    const TZipHeaderInfo& e = z.Entry(0);
    EXPECT_EQ(e.VersionMadeBy >> 8, c.host);
    EXPECT_EQ(e.StoredNameIsUtf8(), c.utf8);
    if (*c.name == '\0') {
      EXPECT_EQ(NameRefusal(e), kNoAnsiForm);
    } else {
      EXPECT_EQ(ListedPath(e), c.name);
      EXPECT_EQ(NameRefusal(e), "");
    }
  }
}

}  // namespace
