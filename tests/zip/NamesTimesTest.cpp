// Info-ZIP's Unicode path extra, the extended-timestamp and NTFS times, and
// MS-DOS directory entries marked only by their attribute.
#include "platform/CodePages.h"
#include "tests/zip/ExtractTestSupport.h"

namespace {

using namespace extract_test;
using namespace kp;
using namespace vcl;

class NamesTimes : public ExtractTest {
 protected:
  // Modification time of a file under the drive, as stat prints it (UTC, ns).
  std::string MTime(const std::string& Relative) {
    std::string out;
    RunCommand("cd '" + Drive.Root() + "' && TZ=UTC stat -c %y '" + Relative + "'", &out);
    return out;
  }
};

TEST_F(NamesTimes, UnicodePathExtraWhenItsCrcMatches) {
  // zipfile writes the extra as given into both headers. The first entry's
  // extra carries the CRC of its stored name, the second's that of another.
  Py("import zipfile, struct, zlib\n"
     "def upath(stored, utf8):\n"
     "    body = struct.pack('<BI', 1, zlib.crc32(stored.encode())) + utf8.encode('utf-8')\n"
     "    return struct.pack('<HH', 0x7075, len(body)) + body\n"
     "with zipfile.ZipFile('u.zip', 'w') as z:\n"
     "    i = zipfile.ZipInfo('report.txt'); i.extra = upath('report.txt', 'отчёт/смена.txt')\n"
     "    z.writestr(i, 'shift')\n"
     "    i = zipfile.ZipInfo('renamed.txt'); i.extra = upath('old.txt', 'старое.txt')\n"
     "    z.writestr(i, 'kept')\n");
  Open("u.zip");
  Zip->OpenArchive();
  ASSERT_EQ(Zip->EntryCount(), 2);
  EXPECT_EQ(Zip->Entry(0).Directory(), win::Utf8ToAnsi("отчёт\\"));
  EXPECT_EQ(Zip->Entry(0).FileName(), win::Utf8ToAnsi("смена.txt"));
  EXPECT_EQ(Zip->Entry(1).FileName(), "renamed.txt");
  Zip->SetDoAll(true);
  Zip->SetRecreateDirs(true);
  EXPECT_EQ(Zip->UnZip(), 2);
  EXPECT_EQ(Out("отчёт/смена.txt"), "shift");
  EXPECT_EQ(Out("renamed.txt"), "kept");
}

TEST_F(NamesTimes, PreciseTimesWinOverTheDosTime) {
  // An odd second (the DOS time holds only even ones, in local time) and a
  // fraction: zip's extended timestamp keeps the second, 7-Zip's NTFS extra
  // the 100 ns; Python's zipfile writes the DOS time alone.
  Drive.WriteFile("src/a.txt", "a");
  Sh("touch -d '2021-03-04 05:06:07.1234567 UTC' src/a.txt && cd src && zip -q ../ut.zip a.txt && "
     "7z a -bd -tzip ../ntfs.zip a.txt >/dev/null");
  Py("import zipfile\n"
     "with zipfile.ZipFile('dos.zip', 'w') as z:\n"
     "    z.writestr(zipfile.ZipInfo('a.txt', (2021, 3, 4, 5, 6, 8)), 'a')\n");
  const struct {
    const char* Archive;
    const char* Expected;
  } cases[] = {
      {"ut.zip", "2021-03-04 05:06:07.000000000 +0000\n"},
      {"ntfs.zip", "2021-03-04 05:06:07.123456700 +0000\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Archive);
    Sh("rm -rf out");
    Open(c.Archive);
    Zip->SetDoAll(true);
    EXPECT_EQ(Zip->UnZip(), 1);
    EXPECT_EQ(MTime("out/a.txt"), c.Expected);
  }
  // The DOS time stays local time, as it always was.
  Sh("rm -rf out");
  Open("dos.zip");
  Zip->SetDoAll(true);
  EXPECT_EQ(Zip->UnZip(), 1);
  std::string local;
  RunCommand("cd '" + Drive.Root() + "' && stat -c %y out/a.txt", &local);
  EXPECT_EQ(local.substr(0, 19), "2021-03-04 05:06:08");
}

TEST_F(NamesTimes, DirectoryAttributeMakesADirectory) {
  // Made on MS-DOS (host 0), a directory "def" without the trailing slash,
  // marked only by attribute 0x10, and a file in it; a Unix entry (host 3)
  // with the same attribute stays a file.
  Py("build('dirs.zip', [\n"
     "    entry('def', b'', made_by=0x0014, ext_attr=0x10),\n"
     "    entry('def/foo.txt', b'foo', made_by=0x0014),\n"
     "    entry('unix', b'u', made_by=0x0314, ext_attr=0x10)])\n");
  ExpectLike7z("dirs.zip");
  EXPECT_EQ(Zip->Entry(0).FileName(), "");
  EXPECT_EQ(Zip->Entry(0).Directory(), "def\\");
  EXPECT_EQ(Out("def/foo.txt"), "foo");
  EXPECT_EQ(Out("unix"), "u");

  // The same from OS/2 HPFS (6), Windows NTFS (10) and VFAT (14), host
  // numbers as the ZIP application note gives them (7z x here takes only
  // MS-DOS's for a directory).
  Py("build('hosts.zip', [\n"
     "    entry('os2', b'', made_by=0x0614, ext_attr=0x10), entry('os2/a.txt', b'a', made_by=0x0614),\n"
     "    entry('ntfs', b'', made_by=0x0A14, ext_attr=0x10), entry('ntfs/b.txt', b'b', made_by=0x0A14),\n"
     "    entry('vfat', b'', made_by=0x0E14, ext_attr=0x10), entry('vfat/c.txt', b'c', made_by=0x0E14)])\n");
  Sh("rm -rf out");
  Open("hosts.zip");
  Zip->SetDoAll(true);
  Zip->SetRecreateDirs(true);
  EXPECT_EQ(Zip->UnZip(), 6);
  EXPECT_EQ(Out("os2/a.txt"), "a");
  EXPECT_EQ(Out("ntfs/b.txt"), "b");
  EXPECT_EQ(Out("vfat/c.txt"), "c");
}

}  // namespace
