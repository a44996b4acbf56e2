// TSevenZipCheck against the real 7-Zip library. Archives are made at test time
// by the 7z tool and by TSevenZip; `7z t` is the judge the check must agree with.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include "rtl/Exceptions.h"
#include "sevenzip/ArchiveCheck.h"
#include "sevenzip/SevenZipVCL.h"
#include "tests/sevenzip/SevenZipTestSupport.h"

using namespace sevenzip;
using namespace sztest;
using testing_support::TempDrive;
namespace fs = std::filesystem;

namespace {

// A few files of each kind a report holds: text, incompressible bytes, an
// empty file, a sub-directory.
void MakeSources(const TempDrive& drive) {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += std::to_string(i) + "\n";
  std::string noise(150000, '\0');
  uint32_t x = 12345;
  for (char& c : noise) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  drive.WriteFile("src/info.txt", text);
  drive.WriteFile("src/RORADAD/RORADAD.FDB", noise);
  drive.WriteFile("src/LogFiles/empty.log", "");
}

// `7z a` in src/ with the given switches; the host path of the archive.
std::string SevenZipAdd(const TempDrive& drive, const std::string& name,
                        const std::string& switches) {
  const std::string archive = drive.Host(name);
  EXPECT_EQ(RunCommand("cd " + Quote(drive.Host("src")) + " && 7z a " + switches + " " +
                       Quote(archive) + " . >/dev/null 2>&1"),
            0);
  return archive;
}

// The Windows path of a file at the top of the drive.
std::wstring Windows(const std::string& name) {
  return L"C:\\" + W(name);
}

// Entries as `7z l -slt` counts them.
size_t EntryCount(const std::string& archive, const std::string& password) {
  return ListArchive(archive, password).size();
}

void FlipByte(const std::string& hostPath, std::streamoff offset) {
  std::fstream f(hostPath, std::ios::in | std::ios::out | std::ios::binary);
  f.seekg(offset);
  const char c = static_cast<char>(f.get());
  f.seekp(offset);
  f.put(static_cast<char>(c ^ 0x5A));
}

void Truncate(const std::string& hostPath, uintmax_t size) {
  fs::resize_file(hostPath, size);
}

}  // namespace

TEST(ArchiveCheck, GoodArchivesPass) {
  TempDrive drive;
  MakeSources(drive);
  struct Case {
    std::string What;
    std::string Archive;
    std::string Password;
  };
  std::vector<Case> cases = {
      {"7z a -p", SevenZipAdd(drive, "p.7z", "-p914"), "914"},
      {"7z a -p -mhe=on", SevenZipAdd(drive, "he.7z", "-p914 -mhe=on"), "914"},
      {"7z a -p stored, not solid", SevenZipAdd(drive, "mx0.7z", "-p914 -mx0 -ms=off"), "914"},
      {"7z a without password", SevenZipAdd(drive, "plain.7z", ""), ""},
      {"7z a without password, password given", SevenZipAdd(drive, "plain2.7z", ""), "914"},
      {"7z a -sfx", SevenZipAdd(drive, "sfx.exe", "-p914 -sfx/usr/lib/p7zip/7zCon.sfx"), "914"},
  };
  {
    TSevenZip zip(nullptr);
    zip.SZFileName = L"C:\\report.7z";
    zip.Password = L"914";
    zip.LZMACompressStrength = NORMAL;
    zip.AddRootDir = L"C:\\src\\";
    zip.Files.Add(L"C:\\src\\*.*");
    zip.Files.Add(L"C:\\src\\LogFiles\\*.*");
    zip.Files.Add(L"C:\\src\\RORADAD\\*.*");
    ASSERT_EQ(zip.Add(), 0);
    cases.push_back({"TSevenZip with the report's settings", drive.Host("report.7z"), "914"});
  }

  TSevenZipCheck check;
  for (const Case& c : cases) {
    ASSERT_EQ(TestArchive(c.Archive, c.Password), 0) << c.What;  // the judge agrees it is good
    std::vector<std::wstring> seen;
    check.OnEntry = [&](const std::wstring& name, bool ok) {
      EXPECT_TRUE(ok) << c.What;
      seen.push_back(name);
    };
    const std::wstring name = Windows(fs::path(c.Archive).filename().string());
    EXPECT_TRUE(check.Check(name, W(c.Password))) << c.What << ": " << check.Error();
    EXPECT_EQ(check.Error(), "") << c.What;
    const size_t expected = EntryCount(c.Archive, c.Password);
    EXPECT_GE(expected, 5u) << c.What;
    EXPECT_EQ(static_cast<size_t>(check.Tested()), expected) << c.What;
    EXPECT_EQ(check.Failed(), 0) << c.What;
    EXPECT_EQ(seen.size(), expected) << c.What;
    EXPECT_NE(std::find(seen.begin(), seen.end(), L"RORADAD/RORADAD.FDB"), seen.end()) << c.What;
  }
}

TEST(ArchiveCheck, BadArchivesFailWithTheirReason) {
  TempDrive drive;
  MakeSources(drive);
  const std::string good = SevenZipAdd(drive, "good.7z", "-p914");
  const std::string goodHe = SevenZipAdd(drive, "goodhe.7z", "-p914 -mhe=on");
  const std::string plain = SevenZipAdd(drive, "plain.7z", "");
  const auto copy = [&](const std::string& from, const std::string& name) {
    fs::copy_file(from, drive.Host(name));
    return drive.Host(name);
  };
  const uintmax_t size = fs::file_size(good);

  // Damaged copies: the packed data starts right after the 32-byte start
  // header; the headers sit at the end of the file.
  Truncate(copy(good, "half.7z"), size / 2);
  Truncate(copy(good, "nohead.7z"), 32);
  FlipByte(copy(good, "flipped.7z"), 32 + 1000);
  FlipByte(copy(plain, "flippedplain.7z"), 32 + 1000);
  FlipByte(copy(good, "flippedhead.7z"), static_cast<std::streamoff>(size - 20));
  drive.WriteFile("text.7z", "this is no archive\n");
  drive.WriteFile("empty.7z", "");
  fs::copy_file(drive.Host("src/RORADAD/RORADAD.FDB"), drive.Host("noise.7z"));

  struct Case {
    std::string What;
    std::string Name;
    std::string Password;
    std::string Reason;  // a part of Error()
  };
  const Case cases[] = {
      {"wrong password", "good.7z", "wrong", "wrong password or damaged data"},
      {"wrong password, names encrypted", "goodhe.7z", "wrong", "wrong password"},
      {"no password", "good.7z", "", "no password was given"},
      {"no password, names encrypted", "goodhe.7z", "", "no password was given"},
      {"truncated to half", "half.7z", "914", "truncated"},
      {"only the start header", "nohead.7z", "914", "truncated"},
      {"byte flipped in encrypted packed data", "flipped.7z", "914", "damaged data"},
      {"byte flipped in plain packed data", "flippedplain.7z", "", "(damaged data)"},
      {"byte flipped in the headers", "flippedhead.7z", "914", "head"},
      {"a text file", "text.7z", "914", "not a 7z archive"},
      {"an empty file", "empty.7z", "914", "not a 7z archive"},
      {"random bytes", "noise.7z", "914", "not a 7z archive"},
      {"no such file", "none.7z", "914", "cannot open the archive"},
      {"a directory", "src", "914", "directory"},
  };
  TSevenZipCheck check;
  for (const Case& c : cases) {
    if (c.Name != "none.7z" && c.Name != "src") {
      ASSERT_NE(TestArchive(drive.Host(c.Name), c.Password), 0)
          << c.What;  // the judge agrees it is bad
    }
    int failedEntries = 0;
    check.OnEntry = [&](const std::wstring&, bool ok) { failedEntries += ok ? 0 : 1; };
    EXPECT_FALSE(check.Check(Windows(c.Name), W(c.Password))) << c.What;
    EXPECT_NE(check.Error().find(c.Reason), std::string::npos) << c.What << ": " << check.Error();
    EXPECT_EQ(check.Failed(), failedEntries) << c.What;
  }

  check.OnEntry = nullptr;

  // A damaged entry names itself; the others still test good.
  EXPECT_FALSE(check.Check(L"C:\\flipped.7z", L"914"));
  EXPECT_EQ(check.Failed(), 1) << check.Error();
  EXPECT_EQ(check.Tested(), static_cast<int>(EntryCount(good, "914")));
  EXPECT_NE(check.Error().find("\"RORADAD/RORADAD.FDB\""), std::string::npos) << check.Error();

  // The instance serves the next archive as if new.
  EXPECT_TRUE(check.Check(L"C:\\good.7z", L"914")) << check.Error();
  EXPECT_EQ(check.Error(), "");
  EXPECT_EQ(check.Failed(), 0);
}

TEST(ArchiveCheck, MissingLibraryGivesTheBindingsMessage) {
  TempDrive drive;
  TEnvVar lib("SEVENZIP_LIB", drive.Host("nowhere/7z.so"));
  std::string message = "(no exception)";
  try {
    TSevenZipCheck check;
  } catch (const vcl::Exception& e) {
    message = e.Message();
  }
  EXPECT_EQ(message,
            "Could not load CreateObject function from 7za.dll\r\nPerhaps 7za.dll not found");
}

TEST(ArchiveCheck, LibraryWithoutAReaderIsAFailureNotACrash) {
  // The recording stand-in makes only the writer.
  TempDrive drive;
  drive.WriteFile("a.7z", "x");
  TEnvVar lib("SEVENZIP_LIB", StubLibrary());
  TSevenZipCheck check;
  EXPECT_FALSE(check.Check(L"C:\\a.7z", L"914"));
  EXPECT_NE(check.Error().find("cannot read 7z archives"), std::string::npos) << check.Error();
}

TEST(ArchiveCheck, StandInReaderShowsOwnershipAndThreads) {
  // The stand-in reader reports from a thread of its own, hands out entry names
  // as BSTRs and records what the check hands back.
  TempDrive drive;
  drive.WriteFile("a.7z", "x");
  TEnvVar lib("SEVENZIP_LIB", StubLibrary());
  TEnvVar rec("STUB_RECORD", drive.Host("record.txt"));
  TEnvVar reader("STUB_READER", "0,3,0");
  const std::thread::id self = std::this_thread::get_id();
  std::vector<std::pair<std::wstring, bool>> seen;
  {
    TSevenZipCheck check;
    check.OnEntry = [&](const std::wstring& name, bool ok) {
      EXPECT_EQ(std::this_thread::get_id(), self);
      seen.emplace_back(name, ok);
    };
    EXPECT_FALSE(check.Check(L"C:\\a.7z", L"914"));
    EXPECT_EQ(check.Error(),
              "1 of 3 entries failed; the first, \"e1\": CRC failed in encrypted data (wrong "
              "password or damaged data)");
    EXPECT_EQ(check.Tested(), 3);
    EXPECT_EQ(check.Failed(), 1);
  }
  const std::vector<std::pair<std::wstring, bool>> expected = {
      {L"e0", true}, {L"e1", false}, {L"e2", true}};
  EXPECT_EQ(seen, expected);
  // The password went over as a library string; each name came back to the
  // library's allocator; nothing asked for an output stream; the reader held
  // the only other reference to our stream and let it go at Close; the reader
  // itself was released before the library went.
  EXPECT_EQ(drive.ReadFile("record.txt"),
            "open password 0 914\n"
            "extract 0 live-bstrs 0\n"
            "close stream-refs 1\n"
            "reader released live-bstrs 0\n");

  // An exception from OnEntry passes out of Check, with everything released.
  fs::remove(drive.Host("record.txt"));
  {
    TSevenZipCheck check;
    check.OnEntry = [](const std::wstring&, bool) { throw vcl::Exception("stop"); };
    EXPECT_THROW(check.Check(L"C:\\a.7z", L"914"), vcl::Exception);
  }
  EXPECT_NE(drive.ReadFile("record.txt").find("reader released live-bstrs 0\n"), std::string::npos);

  // Without a password the question is refused, and that is the reason given.
  fs::remove(drive.Host("record.txt"));
  TEnvVar allGood("STUB_READER", "0");
  TSevenZipCheck check;
  EXPECT_FALSE(check.Check(L"C:\\a.7z", L""));
  EXPECT_EQ(check.Error(), "the archive is encrypted and no password was given");
  EXPECT_EQ(drive.ReadFile("record.txt").rfind("open password -2147467260 (null)\n", 0),
            0u);  // E_ABORT
}

TEST(ArchiveCheck, EntriesAreReportedOnTheCheckingThread) {
  // Several large entries, compressed with several threads: the library may
  // decode on threads of its own, but OnEntry runs where Check was called.
  TempDrive drive;
  for (int i = 0; i < 4; ++i) {
    std::string data(3 << 20, '\0');
    for (size_t j = 0; j < data.size(); ++j) data[j] = static_cast<char>((j * (i + 7)) ^ (j >> 9));
    drive.WriteFile("src/f" + std::to_string(i) + ".bin", data);
  }
  const std::string archive = SevenZipAdd(drive, "mt.7z", "-p914 -mmt=2 -ms=off -m0=LZMA2:d1m:c1m");
  std::thread worker([&] {
    TSevenZipCheck check;
    int calls = 0;
    const std::thread::id self = std::this_thread::get_id();
    check.OnEntry = [&, self](const std::wstring&, bool ok) {
      EXPECT_TRUE(ok);
      EXPECT_EQ(std::this_thread::get_id(), self);
      ++calls;
    };
    EXPECT_TRUE(check.Check(L"C:\\mt.7z", L"914")) << check.Error();
    EXPECT_EQ(calls, 4);
  });
  worker.join();
}
