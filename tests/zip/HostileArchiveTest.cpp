// Archives made to do harm: entries that share bytes (a small archive that
// expands without end), links planted in the destination, and names that
// Windows refuses or that the ANSI code page cannot hold. Each is hand-built
// (tests/fixtures/extract/rawzip.py), with what is wrong in it said beside it.
#include <sys/stat.h>
#include <unistd.h>

#include "tests/zip/ExtractTestSupport.h"

namespace extract_test {

using namespace kp;
using namespace vcl;

namespace {

class HostileArchive : public ExtractTest {
 protected:
  // The files under the drive's root, but for the archives and out/.
  std::string Outside() {
    std::string listing;
    RunCommand("cd '" + Drive.Root() + "' && find . -not -path './out*' -not -name '*.zip' | sort", &listing);
    return listing;
  }
  // Collects the refusals: (stored path, the component's message).
  void RecordRefusals() {
    Zip->OnSkippingFile = [this](TObject*, TSkipReason R, const AnsiString& F, int) {
      EXPECT_EQ(R, srFileOpenError) << F;
      Refused.push_back(Zip->SkipMessage());
    };
  }
  std::vector<std::string> Refused;
};

TEST_F(HostileArchive, EntriesThatShareBytesRefuseTheArchive) {
  const struct {
    const char* What;
    const char* Script;  // writes h.zip
    bool BeforeAnyWrite;  // refused while the directory is read
  } cases[] = {
      // b's central record points into the middle of a's data: extracting
      // both would read those bytes twice (the classic overlapping bomb).
      {"an entry inside another's data",
       "build('h.zip', [entry('a', b'x' * 200), entry('b', b'y' * 10)])\n"
       "z = bytearray(open('h.zip', 'rb').read())\n"
       "c = z.rfind(b'PK\\x01\\x02')\n"
       "struct.pack_into('<I', z, c + 42, 60)\n"
       "open('h.zip', 'wb').write(z)\n",
       true},
      // a's local header has a 40-byte extra field that holds b's whole
      // local header and data; its central record knows nothing of it, so
      // only the local header's lengths show that b lies inside a.
      {"an entry quoted in another's local extra field",
       "b = struct.pack('<IHHHHHIIIHH', 0x04034B50, 20, 0, 0, 0, 0x5821, zlib.crc32(b'B'), 1, 1, 1, 0) + b'b' + b'B'\n"
       "extra = b + b'\\0' * (40 - len(b))\n"
       "la = struct.pack('<IHHHHHIIIHH', 0x04034B50, 20, 0, 0, 0, 0x5821, zlib.crc32(b'A'), 1, 1, 1, 40) + b'a' + extra + b'A'\n"
       "ca = struct.pack('<IHHHHHHIIIHHHHHII', 0x02014B50, 20, 20, 0, 0, 0, 0x5821, zlib.crc32(b'A'), 1, 1, 1, 0, 0, 0, 0, 0x20, 0) + b'a'\n"
       "cb = struct.pack('<IHHHHHHIIIHHHHHII', 0x02014B50, 20, 20, 0, 0, 0, 0x5821, zlib.crc32(b'B'), 1, 1, 1, 0, 0, 0, 0, 0x20, 31) + b'b'\n"
       "cd = ca + cb\n"
       "open('h.zip', 'wb').write(la + cd + struct.pack('<IHHHHIIH', 0x06054B50, 0, 0, 2, 2, len(cd), len(la), 0))\n",
       false},
      // a claims 20 bytes more than it has: its data runs into the central
      // directory, which the file does hold.
      {"an entry whose data runs into the central directory", "build('h.zip', [entry('a', b'x' * 20, csize=40)])\n",
       true},
      // a claims 2 GB (more than the file holds) and sits before b: cut
      // short is no excuse for covering b.
      {"an entry running past the end over the next one",
       "build('h.zip', [entry('a', b'x' * 20, csize=2000000000, usize=2000000000), entry('b', b'y')])\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    Sh("rm -rf out h.zip");
    Py(std::string("import struct, zlib\n") + c.Script);
    Zip = std::make_unique<TVCLUnZip>(nullptr);
    Zip->SetDoProcessMessages(false);
    Zip->SetDestDir("C:\\out");
    Zip->SetOverwriteMode(Always);
    Open("h.zip");
    Zip->SetDoAll(true);
    try {
      Zip->UnZip();
      ADD_FAILURE() << "no exception";
    } catch (const EBadZipFile& e) {
      EXPECT_NE(e.Message().find("overlaps"), std::string::npos) << e.Message();
    }
    if (c.BeforeAnyWrite) {
      EXPECT_FALSE(Drive.Exists("out/a")) << "refused before writing";
    }
    EXPECT_FALSE(Drive.Exists("out/b"));
  }
}

TEST_F(HostileArchive, EntryThatRunsPastTheEndIsCutShortNotRefused) {
  // The last entry claims 2 GB: it covers the central directory only in
  // bytes the file does not have, so it fails alone (as unzip sees it).
  Py("build('h.zip', [entry('first', b'1'), entry('past', b'x' * 20, csize=2000000000, usize=2000000000)])");
  Open("h.zip");
  Zip->SetDoAll(true);
  EXPECT_EQ(Zip->UnZip(), 1);
  EXPECT_EQ(Out("first"), "1");
  EXPECT_FALSE(OutExists("past"));
}

TEST_F(HostileArchive, CompressedSizeOfTwoGigabytesIsNoCountOfBytesLeft) {
  // The last entry's compressed size is 0x80000000 in its central record,
  // far past the end of the file. Once read as a signed 32-bit count it was
  // the lowest there is, and the decoders' count of bytes left wrapped round
  // from it (found by the fuzzer; UBSan in make sanitize sees such an
  // overflow). Either way the entry fails alone.
  const struct {
    const char* Last;
    bool EndsEarly;  // the decoder asks for bytes the file does not have
  } cases[] = {
      {"entry('big', raw_deflate(b'x' * 100)[:-1], method=8, plain=b'x' * 100, csize=0x80000000)", true},
      {"entry('big', b'x' * 10, csize=0x80000000)", false},  // stored: what came is written, the CRC fails
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Last);
    Sh("rm -rf out");
    Py(std::string("build('h.zip', [entry('first', b'1'), ") + c.Last + "])");
    Zip = std::make_unique<TVCLUnZip>(nullptr);
    Zip->SetDoProcessMessages(false);
    Zip->SetDestDir("C:\\out");
    Open("h.zip");
    Zip->SetDoAll(true);
    if (c.EndsEarly) {
      EXPECT_THROW(Zip->UnZip(), EFatalUnzipError);
    } else {
      EXPECT_EQ(Zip->UnZip(), 1);
      EXPECT_FALSE(OutExists("big"));
    }
    EXPECT_EQ(Out("first"), "1");
  }
}

TEST_F(HostileArchive, NoWriteGoesThroughALinkInTheDestination) {
  // Entries prefile (over a link to a file outside), new (over a dangling
  // link), hard (over a second name of a file outside), fifo (over a pipe
  // nobody reads), sub/x.txt and sub/deeper/ (under a link to a directory
  // outside) and good.txt.
  Py("build('l.zip', [entry('prefile', b'evil'), entry('new', b'evil'), entry('hard', b'evil'),"
     " entry('fifo', b'evil'), entry('sub/x.txt', b'evil'), entry('sub/deeper/', b''),"
     " entry('good.txt', b'good')])");
  Sh("mkdir -p out elsewhere && echo keep > elsewhere/t && echo keep > elsewhere/h && "
     "ln -s ../elsewhere/t out/prefile && ln -s ../elsewhere/new out/new && ln elsewhere/h out/hard && "
     "mkfifo out/fifo && ln -s ../elsewhere out/sub");
  const std::string before = Outside();
  Open("l.zip");
  Zip->SetDoAll(true);
  Zip->SetRecreateDirs(true);
  Zip->SetOverwriteMode(Always);
  RecordRefusals();
  EXPECT_EQ(Zip->UnZip(), 5);
  EXPECT_EQ(Refused, (std::vector<std::string>{
                         "\"sub/x.txt\" not extracted: a symbolic link in the destination stands in its way",
                         "\"sub/deeper/\" not extracted: a symbolic link in the destination stands in its way"}));
  // Outside: not one byte changed, nothing new.
  EXPECT_EQ(Outside(), before);
  EXPECT_EQ(Drive.ReadFile("elsewhere/t"), "keep\n");
  EXPECT_EQ(Drive.ReadFile("elsewhere/h"), "keep\n");
  // Inside: the links, the second name and the pipe were replaced by files.
  for (const char* name : {"prefile", "new", "hard", "fifo"}) {
    struct stat st;
    ASSERT_EQ(lstat(Drive.Host(std::string("out/") + name).c_str(), &st), 0) << name;
    EXPECT_TRUE(S_ISREG(st.st_mode) && st.st_nlink == 1) << name;
    EXPECT_EQ(Out(name), "evil") << name;
  }
  EXPECT_EQ(Out("good.txt"), "good");
}

TEST_F(HostileArchive, WithoutOverwritingALinkIsAnExistingFileWhereverItPoints) {
  // A link to a file, a dangling link and a link to a directory all stand in
  // the entry's place: never overwriting leaves each as it is.
  Py("build('l.zip', [entry('prefile', b'evil'), entry('dangling', b'evil'), entry('todir', b'evil')])");
  Sh("mkdir -p out elsewhere && echo keep > elsewhere/t && ln -s ../elsewhere/t out/prefile && "
     "ln -s ../elsewhere/none out/dangling && ln -s ../elsewhere out/todir");
  Open("l.zip");
  Zip->SetDoAll(true);
  Zip->SetOverwriteMode(Never);
  EXPECT_EQ(Zip->UnZip(), 0);
  EXPECT_EQ(Drive.ReadFile("elsewhere/t"), "keep\n");
  for (const char* name : {"prefile", "dangling", "todir"}) {
    struct stat st;
    ASSERT_EQ(lstat(Drive.Host(std::string("out/") + name).c_str(), &st), 0) << name;
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << name;
  }
  EXPECT_FALSE(Drive.Exists("elsewhere/none"));
}

TEST_F(HostileArchive, NamesWindowsRefusesOrTheCodePageCannotHoldAreRefusedOpenly) {
  // Every name but ok.txt, Кириллица.txt and COM10.txt is one that Windows
  // refuses or that CP1251 cannot hold; the two CJK names would both become
  // "??.txt" and one would replace the other.
  Py("names = [b'esc\\x1b[31m.txt', b'new\\nline.txt', b'\\x00hidden.txt', b'a<b.txt', b'what?.txt',"
     " b'pipe|.txt', b'ab:c.txt', b'star*.txt', b'quote\".txt', b'CON', b'con.txt', b'LPT1.log', b'dir/aux/x.txt',"
     " b'ok.txt', 'Кириллица.txt'.encode('cp866'), b'COM10.txt']\n"
     "es = [entry(n, b'data') for n in names]\n"
     "es += [entry(n.encode('utf-8'), b'data', flag=0x800) for n in ['日本.txt', '中文.txt', 'Ёлка.txt']]\n"
     "es += [entry(b'bad\\xff.txt', b'data', flag=0x800)]\n"
     "build('n.zip', es)");
  Open("n.zip");
  Zip->SetDoAll(true);
  Zip->SetRecreateDirs(true);
  Zip->SetOverwriteMode(Always);
  RecordRefusals();
  EXPECT_EQ(Zip->UnZip(), 4);
  const std::string control = " not extracted: its name holds a control character";
  const std::string reserved = " not extracted: its name holds a character Windows does not allow in names (< > : \" | ? *)";
  const std::string device = " not extracted: its name is a device name on Windows";
  const std::string codePage = " not extracted: its name has characters the ANSI code page cannot hold";
  EXPECT_EQ(Refused, (std::vector<std::string>{
                         "\"esc^[[31m.txt\"" + control, "\"new^Jline.txt\"" + control, "\"^@hidden.txt\"" + control,
                         "\"a<b.txt\"" + reserved, "\"what?.txt\"" + reserved, "\"pipe|.txt\"" + reserved,
                         "\"ab:c.txt\"" + reserved, "\"star*.txt\"" + reserved, "\"quote\".txt\"" + reserved,
                         "\"CON\"" + device, "\"con.txt\"" + device, "\"LPT1.log\"" + device,
                         "\"dir/aux/x.txt\"" + device, "\"<U+65E5><U+672C>.txt\"" + codePage,
                         "\"<U+4E2D><U+6587>.txt\"" + codePage,
                         "\"bad<xFF>.txt\" not extracted: its name is not valid UTF-8"}));
  // Only the four good names became files; no substitute name was written.
  std::string listing;
  RunCommand("cd '" + Drive.Host("out") + "' && find . -type f | LC_ALL=C sort", &listing);
  EXPECT_EQ(listing, "./COM10.txt\n./ok.txt\n./Ёлка.txt\n./Кириллица.txt\n");
}

TEST_F(HostileArchive, EndRecordThatDisagreesWithTheDirectoryIsNoted) {
  // The end record of a sound two-entry archive is changed to count N.
  const struct {
    int Count;
    const char* Warning;
  } cases[] = {
      {0, "The end record counts 0 entries, the central directory holds more"},
      {1, "The end record counts 1 entries, the central directory holds more"},
      {3, "The end record counts 3 entries, the central directory holds 2"},
      {2, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Count);
    Py("build('e.zip', [entry('a.txt', b'hello'), entry('b.txt', b'world')])\n"
       "import struct\n"
       "z = bytearray(open('e.zip', 'rb').read())\n"
       "e = z.rfind(b'PK\\x05\\x06')\n"
       "struct.pack_into('<HH', z, e + 8, " + std::to_string(c.Count) + ", " + std::to_string(c.Count) + ")\n"
       "open('e.zip', 'wb').write(z)\n");
    Zip = std::make_unique<TVCLUnZip>(nullptr);
    Zip->SetDoProcessMessages(false);
    Open("e.zip");
    Zip->OpenArchive();
    EXPECT_EQ(Zip->DirectoryWarning(), c.Warning);
  }
}

}  // namespace
}  // namespace extract_test
