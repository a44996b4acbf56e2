// TSevenZip against the real 7-Zip library, with the 7z tool as the judge.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/WinTypes.h"
#include "rtl/Exceptions.h"
#include "sevenzip/SevenZipVCL.h"
#include "tests/sevenzip/SevenZipTestSupport.h"

using namespace sevenzip;
using namespace sztest;
using namespace vcl;
using testing_support::TempDrive;
namespace fs = std::filesystem;

namespace {

constexpr time_t kStamp = 1588748889;  // 2020-05-06 07:08:09 UTC
// Row cuts each listed Modified value to 19 characters, the length of this text, so anything after
// the seconds is ignored when the rows are compared.
const char* const kStampText = "2020-05-06 07:08:09";

// The staging directory of an error report, with its two sub-directories.
void MakeStaging(const TempDrive& drive) {
  // The sizes add up to 5 + 5000 + 0 + 70000 = 75005 bytes, which is the total the volume test and
  // the events test expect.
  drive.WriteFile("KORA/Office/ErrorReport/info.txt", "fault");
  drive.WriteFile("KORA/Office/ErrorReport/LogFiles/a.log", std::string(5000, 'a'));
  // b.log is empty, and the expected listing shows it as not encrypted ("-"), while each non-empty
  // file shows "+".
  drive.WriteFile("KORA/Office/ErrorReport/LogFiles/b.log", "");
  drive.WriteFile("KORA/Office/ErrorReport/RORADAD/RORADAD.FDB", std::string(70000, 'r'));
  // The directories come last in the list, after their files were written, because writing a file
  // into a directory changes the directory's own modification time.
  for (const char* p : {"info.txt", "LogFiles/a.log", "LogFiles/b.log", "RORADAD/RORADAD.FDB", "LogFiles",
                        "RORADAD"})
    SetModified(drive.Host(std::string("KORA/Office/ErrorReport/") + p), kStamp);
}

// The error report's settings and masks.
void SetReportSettings(TSevenZip& zip, const std::wstring& archive) {
  zip.SZFileName = archive;
  zip.Password = L"914";
  zip.LZMACompressStrength = NORMAL;
  // A volume size of 0 writes one archive under SZFileName, not numbered volumes, as the first
  // test checks.
  zip.SetVolumeSize(0);
  // Item names are made relative to this root, so the archive holds info.txt rather than a full
  // path.
  zip.AddRootDir = L"C:\\KORA\\Office\\ErrorReport\\";
  zip.Files.Add(L"C:\\KORA\\Office\\ErrorReport\\*.*");
  // The mask's lower-case "logfiles" is kept in the archive names, so the listing holds both
  // "LogFiles" from the top-level walk and "logfiles" from this mask.
  zip.Files.Add(L"C:\\KORA\\Office\\ErrorReport\\logfiles\\*.*");
  zip.Files.Add(L"C:\\KORA\\Office\\ErrorReport\\RORADAD\\*.*");
}

// Picks only the columns that the assertions compare.
std::vector<std::string> Row(const TSltEntry& e) {
  return {e.at("Path"), e.at("Size"), e.at("Attributes"), e.at("Modified").substr(0, 19), e.at("Encrypted")};
}

}  // namespace

TEST(SevenZip, ReportSettingsGiveTheExpectedEncryptedArchive) {
  TempDrive drive;
  MakeStaging(drive);
  TSevenZip zip(nullptr);
  SetReportSettings(zip, L"C:\\report.7z");
  int messages = 0;
  // Every message event is counted, and a clean add must raise none.
  zip.OnMessage = [&](TObject*, int32_t, const AnsiString&, const std::wstring&) { ++messages; };

  // ASSERT stops the test here, because every later check needs the archive file.
  ASSERT_EQ(zip.Add(), 0);
  EXPECT_EQ(messages, 0);
  const std::string archive = drive.Host("report.7z");
  EXPECT_EQ(TestArchive(archive, "914"), 0);
  // A wrong password must fail the tool's test, which shows that the data really is encrypted.
  EXPECT_NE(TestArchive(archive, "wrong"), 0);

  std::vector<std::vector<std::string>> rows;
  for (const TSltEntry& e : ListArchive(archive, "914")) rows.push_back(Row(e));
  // The rows are sorted because the entry order in the archive is not under test, and the
  // duplicate RORADAD rows survive the sort.
  std::sort(rows.begin(), rows.end());
  // Sub-directories come twice: from the top-level walk and from their own mask.
  const std::vector<std::vector<std::string>> expected = {
      {"LogFiles", "0", "D", kStampText, "-"},
      {"RORADAD", "0", "D", kStampText, "-"},
      {"RORADAD", "0", "D", kStampText, "-"},
      {"RORADAD/RORADAD.FDB", "70000", "A", kStampText, "+"},
      {"info.txt", "5", "A", kStampText, "+"},
      {"logfiles", "0", "D", kStampText, "-"},
      {"logfiles/a.log", "5000", "A", kStampText, "+"},
      {"logfiles/b.log", "0", "A", kStampText, "-"},
  };
  EXPECT_EQ(rows, expected);
  // AddRootDir reads back upper-cased after the add, while the archive names keep the case of the
  // disk and of the masks.
  EXPECT_EQ(zip.AddRootDir, L"C:\\KORA\\OFFICE\\ERRORREPORT\\");
  EXPECT_EQ(zip.LastOSError, 0u);
}

TEST(SevenZip, VolumesFormOneSetThatTheToolReads) {
  TempDrive drive;
  MakeStaging(drive);
  TSevenZip zip(nullptr);
  SetReportSettings(zip, L"C:\\vol.7z");
  zip.LZMACompressStrength = SAVE;  // stored: the volumes' count is known in advance
  // With 30000-byte volumes the output is split into <archive>.001, .002 and so on, and the plain
  // name is never written, as the next check shows.
  zip.SetVolumeSize(30000);
  ASSERT_EQ(zip.Add(), 0);

  EXPECT_FALSE(drive.Exists("vol.7z"));
  std::vector<uintmax_t> sizes;
  // Volumes are collected until the first missing number; the "00" prefix only forms the numbers 1
  // to 9, which is enough for three volumes.
  for (int n = 1; drive.Exists("vol.7z.00" + std::to_string(n)); ++n)
    sizes.push_back(fs::file_size(drive.Host("vol.7z.00" + std::to_string(n))));
  ASSERT_EQ(sizes.size(), 3u);  // 75005 bytes of data and the headers
  EXPECT_EQ(sizes[0], 30000u);
  EXPECT_EQ(sizes[1], 30000u);
  // The last volume holds the remaining 75005 - 2 × 30000 = 15005 data bytes plus the headers.
  EXPECT_GT(sizes[2], 15000u);
  // The tool is given only the first volume.
  EXPECT_EQ(TestArchive(drive.Host("vol.7z.001"), "914"), 0);
}

TEST(SevenZip, SfxExecutableExtractsItself) {
  TempDrive drive;
  MakeStaging(drive);
  TSevenZip zip(nullptr);
  SetReportSettings(zip, L"C:\\out\\rep.7z");
  // The output directory must exist before Add, because an output that cannot be created ends in
  // EAbort (see UncreatableOutputEndsWithTheSilentAbort).
  fs::create_directories(drive.Host("out"));
  zip.SetSFXCreate(true);  // the default module: the system's console SFX
  // SetSFXCreate can leave the mode off, for example when the module is missing, and this test
  // needs the mode on.
  ASSERT_TRUE(zip.SFXCreate());
  ASSERT_EQ(zip.Add(), 0);

  // In SFX mode the .7z extension of SZFileName is replaced by .exe, and no plain archive is
  // written.
  EXPECT_EQ(zip.SZFileName, L"C:\\out\\rep.exe");
  EXPECT_FALSE(drive.Exists("out/rep.7z"));
  const std::string exe = drive.Host("out/rep.exe");
  const std::string module = testing_support::ReadHostFile("/usr/lib/p7zip/7zCon.sfx");
  // SFXModuleSize holds the module's byte count, and the executable must begin with exactly the
  // module's bytes.
  EXPECT_EQ(zip.SFXModuleSize, module.size());
  EXPECT_EQ(testing_support::ReadHostFile(exe).substr(0, module.size()), module);
  // The executable runs inside the fresh sub-directory x, so what it unpacks lands in out/x and
  // can be compared with the staging files.
  EXPECT_EQ(RunCommand("cd " + Quote(drive.Host("out")) + " && mkdir x && cd x && ../rep.exe -p914 -y >/dev/null 2>&1"), 0);
  EXPECT_EQ(drive.ReadFile("out/x/info.txt"), "fault");
  EXPECT_EQ(drive.ReadFile("out/x/RORADAD/RORADAD.FDB"), std::string(70000, 'r'));
}

TEST(SevenZip, SfxSettersKeepVolumesAboveTheModule) {
  TempDrive drive;
  drive.WriteFile("mod.sfx", std::string(1000, 'm'));
  struct Case {
    int32_t Before;  // VolumeSize set before SFX mode
    int32_t After;   // VolumeSize set in SFX mode, 0 for none
    int32_t Expected;
  };
  // With a 1000-byte module, a size at or below the module set in SFX mode (999 or 1) becomes
  // 1007, and 1003 set in SFX mode stays 1003. Set before the mode, 1003 is raised to 1007 when
  // the mode is switched on, while 2000 stays 2000.
  for (const Case& c : {Case{0, 999, 1007}, Case{0, 1003, 1003}, Case{1003, 0, 1007}, Case{2000, 0, 2000},
                        Case{0, 1, 1007}}) {
    TSevenZip zip(nullptr);
    zip.SFXModule = L"C:\\mod.sfx";
    zip.SetVolumeSize(c.Before);
    zip.SetSFXCreate(true);
    if (c.After) zip.SetVolumeSize(c.After);
    // The streamed values name the failing case.
    EXPECT_EQ(zip.VolumeSize(), c.Expected) << c.Before << " " << c.After;
    // In every case SFXModuleSize equals the module file's size.
    EXPECT_EQ(zip.SFXModuleSize, 1000u);
  }
  TSevenZip zip(nullptr);
  zip.SFXModule = L"C:\\missing.sfx";
  zip.SetSFXCreate(true);
  // A missing module leaves SFX mode off.
  EXPECT_FALSE(zip.SFXCreate());
}

TEST(SevenZip, SfxCopyOntoAnExistingExeReportsError9) {
  TempDrive drive;
  MakeStaging(drive);
  drive.WriteFile("mod.sfx", std::string(1000, 'm'));
  // An existing rep.exe makes the module copy fail, and the old content must survive, as the last
  // check shows.
  drive.WriteFile("rep.exe", "old");
  TSevenZip zip(nullptr);
  SetReportSettings(zip, L"C:\\rep.7z");
  zip.SFXModule = L"C:\\mod.sfx";
  zip.SetSFXCreate(true);
  std::vector<std::pair<int32_t, std::string>> seen;
  // The sender must be the component itself; the code is kept with the text and the UTF-8 file
  // name joined into one string, so a single comparison covers all three.
  zip.OnMessage = [&](TObject* sender, int32_t code, const AnsiString& text, const std::wstring& name) {
    EXPECT_EQ(sender, &zip);
    seen.emplace_back(code, text + "|" + win::WideToUtf8(name));
  };
  EXPECT_NE(zip.Add(), 0);
  ASSERT_EQ(seen.size(), 1u);
  // Exactly one message is raised: code 9, carrying the executable's name as its file argument.
  EXPECT_EQ(seen[0], std::make_pair(9, std::string("Could not create SFX|C:\\rep.exe")));
  EXPECT_EQ(zip.LastErrCode, 9);
  // The failing OS call's error is kept as well.
  EXPECT_NE(zip.LastOSError, 0u);
  EXPECT_EQ(drive.ReadFile("rep.exe"), "old");
}

TEST(SevenZip, MasksMatchingNothingGiveCode10AndAnEmptyFile) {
  TempDrive drive;
  // Two cases, no masks at all and masks that match nothing, must behave the same.
  for (const std::vector<std::wstring>& masks :
       {std::vector<std::wstring>{}, {L"C:\\nothing\\*.*", L"C:\\none.txt"}}) {
    TSevenZip zip(nullptr);
    zip.SZFileName = L"C:\\empty.7z";
    for (const std::wstring& m : masks) zip.Files.Add(m);
    std::vector<std::string> seen;
    zip.OnMessage = [&](TObject*, int32_t code, const AnsiString& text, const std::wstring& name) {
      seen.push_back(std::to_string(code) + " " + text + "|" + win::WideToUtf8(name));
    };
    // Add returns -1 here, while the message and LastErrCode carry code 10.
    EXPECT_EQ(zip.Add(), -1);
    EXPECT_EQ(seen, std::vector<std::string>{"10 No files to add|"});
    EXPECT_EQ(zip.LastErrCode, 10);
    // The output file is still created, with zero length.
    EXPECT_TRUE(drive.Exists("empty.7z"));
    EXPECT_EQ(fs::file_size(drive.Host("empty.7z")), 0u);
  }
}

TEST(SevenZip, UncreatableOutputEndsWithTheSilentAbort) {
  TempDrive drive;
  MakeStaging(drive);
  TSevenZip zip(nullptr);
  SetReportSettings(zip, L"C:\\no\\such\\dir\\r.7z");
  bool message = false;
  zip.OnMessage = [&](TObject*, int32_t, const AnsiString&, const std::wstring&) { message = true; };
  // The failure to create the output surfaces as EAbort with no message event, and only
  // LastOSError tells why.
  EXPECT_THROW(zip.Add(), EAbort);
  EXPECT_EQ(zip.LastOSError, win::ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(message);
  // The abort is not recorded as a user cancel.
  EXPECT_FALSE(zip.CancelRequested);
}

TEST(SevenZip, CancelFromAnEventStopsTheAddWithCode6) {
  TempDrive drive;
  MakeStaging(drive);
  TSevenZip zip(nullptr);
  SetReportSettings(zip, L"C:\\c.7z");
  std::vector<int32_t> codes;
  // Cancel is requested from inside the add-file event, while the add is running.
  zip.OnAddfile = [&](TObject*, const std::wstring&, int64_t) { zip.Cancel(); };
  zip.OnMessage = [&](TObject*, int32_t code, const AnsiString& text, const std::wstring&) {
    codes.push_back(code);
    // Every message raised here must carry the cancel text, not only the first.
    EXPECT_EQ(text, "User canceled operation");
  };
  EXPECT_NE(zip.Add(), 0);
  ASSERT_FALSE(codes.empty());
  // The first message must be code 6, and later ones are allowed.
  EXPECT_EQ(codes[0], 6);
  EXPECT_EQ(zip.LastErrCode, 6);
  EXPECT_FALSE(zip.CancelRequested);  // cleared at the end of the add
}

TEST(SevenZip, ComponentWorksFromAnotherThread) {
  TempDrive drive;
  MakeStaging(drive);
  int32_t result = -2;
  // The component is created, used and destroyed entirely on the worker thread.
  std::thread worker([&] {
    TSevenZip zip(nullptr);
    SetReportSettings(zip, L"C:\\t.7z");
    // result is written on the worker and read only after join, so the two threads never touch it
    // at the same time.
    result = zip.Add();
  });
  worker.join();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(TestArchive(drive.Host("t.7z"), "914"), 0);
}

TEST(SevenZip, EventsReportEachItemAndTheTotal) {
  TempDrive drive;
  MakeStaging(drive);
  TSevenZip zip(nullptr);
  SetReportSettings(zip, L"C:\\e.7z");
  int64_t total = -1;
  std::vector<std::wstring> started;
  // The add-file handler guards the vector in case the event is raised from a thread other than
  // the caller's.
  std::mutex lock;
  // OnPreProgress receives the byte total before compression, which must be the staged sum, 75005.
  zip.OnPreProgress = [&](TObject*, int64_t max) { total = max; };
  zip.OnAddfile = [&](TObject*, const std::wstring& name, int64_t) {
    std::lock_guard<std::mutex> g(lock);
    started.push_back(name);
  };
  ASSERT_EQ(zip.Add(), 0);
  EXPECT_EQ(total, 75005);
  // Names passed to OnAddfile are full paths built from the masks, so "logfiles" keeps the mask's
  // lower case.
  EXPECT_NE(std::find(started.begin(), started.end(), L"C:\\KORA\\Office\\ErrorReport\\logfiles\\a.log"),
            started.end());
}
