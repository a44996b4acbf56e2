// The update callback and the two streams, driven directly as the library
// would drive them.
#include <gtest/gtest.h>

#include <filesystem>

#include "rtl/Exceptions.h"
#include "sevenzip/SevenZipVCL.h"
#include "sevenzip/UpdateCallback.h"
#include "tests/sevenzip/SevenZipTestSupport.h"

using namespace sevenzip;
using namespace sztest;
using namespace vcl;
using testing_support::TempDrive;
namespace fs = std::filesystem;

namespace {

// A callback with one item per name, the way an add fills it.
TComPtr<TMyArchiveUpdateCallback> CallbackFor(TSevenZip& zip, const std::vector<std::wstring>& names,
                                              const std::wstring& root) {
  // Each item gets size 0, a zero FILETIME and the archive attribute 0x20. Tests change the
  // parallel vectors in place, and those vectors must stay the same length.
  TComPtr<TMyArchiveUpdateCallback> cb(NewInterfaced<TMyArchiveUpdateCallback>(&zip));
  cb->RootDir = root;
  for (const std::wstring& n : names) {
    cb->ItemNames.push_back(n);
    cb->ItemSizes.push_back(0);
    cb->ItemTimes.push_back(FILETIME{0, 0});
    cb->ItemAttrs.push_back(0x20);
  }
  return cb;
}

// The list stops at the first missing number, and only single-digit volume numbers are formed.
std::vector<uintmax_t> VolumeSizes(const TempDrive& drive, const std::string& base) {
  std::vector<uintmax_t> sizes;
  for (int n = 1; drive.Exists(base + ".00" + std::to_string(n)); ++n)
    sizes.push_back(fs::file_size(drive.Host(base + ".00" + std::to_string(n))));
  return sizes;
}

// written must equal count, so the writer has to take the whole buffer in one call, even when the
// buffer crosses volume boundaries.
void WriteBytes(IOutStream* out, size_t count) {
  const std::string bytes(count, 'x');
  uint32_t written = 0;
  ASSERT_EQ(out->Write(bytes.data(), static_cast<uint32_t>(count), &written), S_OK);
  ASSERT_EQ(written, count);
}

}  // namespace

TEST(UpdateCallback, ArchiveNames) {
  TempDrive drive;
  struct Case {
    std::wstring Item;
    AddOpts Options;
    std::wstring Expected;
  };
  // Root "C:\R\" matches "C:\r\..." regardless of case, so that prefix is stripped. A path outside
  // the root loses only its drive, and AddIncludeDriveLetter turns "D:" into "D".
  // AddStoreOnlyFilename keeps the last part only, and backslashes become slashes.
  const Case cases[] = {
      {L"C:\\r\\sub\\a.txt", {}, L"sub/a.txt"},
      {L"logs", {}, L"logs"},
      {L"D:\\x.txt", {}, L"x.txt"},
      {L"D:\\x.txt", {AddIncludeDriveLetter}, L"D/x.txt"},
      {L"C:\\r\\sub\\a.txt", {AddStoreOnlyFilename}, L"a.txt"},
      {L"C:\\other\\b.txt", {}, L"other/b.txt"},
  };
  TSevenZip zip(nullptr);
  for (const Case& c : cases) {
    zip.AddOptions = c.Options;
    auto cb = CallbackFor(zip, {c.Item}, L"C:\\R\\");
    EXPECT_EQ(cb->ArchiveName(0), c.Expected) << win::WideToUtf8(c.Item);
  }
  // A handler may rename, before the drive and directory rules apply.
  zip.AddOptions = {};
  // The handler sees the name already relative to the root and still using backslashes. Its result
  // then loses the drive and gets slashes, so "E:\new\name.txt" becomes "new/name.txt".
  zip.OnSetAddName = [](TObject*, uint32_t index, std::wstring& name) {
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(name, L"sub\\a.txt");
    name = L"E:\\new\\name.txt";
  };
  EXPECT_EQ(CallbackFor(zip, {L"C:\\r\\sub\\a.txt"}, L"C:\\R\\")->ArchiveName(0), L"new/name.txt");
}

TEST(UpdateCallback, PropertiesOfAnItem) {
  TSevenZip zip(nullptr);
  auto cb = CallbackFor(zip, {L"C:\\r\\d"}, L"");
  cb->ItemAttrs[0] = 0x10;
  // 5 << 32 needs more than 32 bits, so the size must come back whole as VT_UI8.
  cb->ItemSizes[0] = int64_t(5) << 32;
  cb->ItemTimes[0] = FILETIME{1, 2};
  PROPVARIANT v{};
  ASSERT_EQ(cb->GetProperty(0, kpidIsDir, &v), S_OK);
  EXPECT_EQ(v.vt, VT_BOOL);
  // -1 is VARIANT_TRUE, set because attribute 0x10 marks a directory.
  EXPECT_EQ(v.boolVal, -1);
  ASSERT_EQ(cb->GetProperty(0, kpidSize, &v), S_OK);
  EXPECT_EQ(v.vt, VT_UI8);
  EXPECT_EQ(v.uhVal, uint64_t(5) << 32);
  ASSERT_EQ(cb->GetProperty(0, kpidMTime, &v), S_OK);
  EXPECT_EQ(v.vt, VT_FILETIME);
  EXPECT_EQ(v.filetime.dwHighDateTime, 2u);
  ASSERT_EQ(cb->GetProperty(0, kpidAttrib, &v), S_OK);
  EXPECT_EQ(v.ulVal, 0x10u);
  // For an id the callback doesn't supply, it returns S_FALSE and leaves the variant alone, as the
  // marker 99 shows.
  v.vt = 99;
  EXPECT_EQ(cb->GetProperty(0, 4 /* name extension */, &v), S_FALSE);
  EXPECT_EQ(v.vt, 99);
  EXPECT_EQ(cb->GetProperty(1, kpidSize, &v), E_INVALIDARG);  // no such item
  int32_t newData = 0, newProps = 0;
  uint32_t indexInArchive = 0;
  EXPECT_EQ(cb->GetUpdateItemInfo(0, &newData, &newProps, &indexInArchive), S_OK);
  // Each item counts as new data with new properties, and 0xFFFFFFFF marks that it has no index in
  // an existing archive.
  EXPECT_EQ(std::make_tuple(newData, newProps, indexInArchive), std::make_tuple(1, 1, 0xFFFFFFFFu));
}

TEST(UpdateCallback, ProgressBeforeAnyStreamAndCancellation) {
  TSevenZip zip(nullptr);
  // There are no items, so SetCompleted runs before any stream is opened and the events carry an
  // empty name.
  auto cb = CallbackFor(zip, {}, L"");
  std::vector<std::pair<std::wstring, int64_t>> added;
  std::vector<int64_t> progress;
  zip.OnAddfile = [&](TObject*, const std::wstring& name, int64_t size) { added.emplace_back(name, size); };
  zip.OnProgress = [&](TObject*, const std::wstring&, int64_t arc, int64_t file) {
    progress.push_back(arc);
    progress.push_back(file);
  };
  uint64_t v = 0;
  EXPECT_EQ(cb->SetCompleted(&v), S_OK);
  v = 10;
  EXPECT_EQ(cb->SetCompleted(&v), S_OK);
  // Each SetCompleted call raised one add-file event, with an empty name and size 0.
  EXPECT_EQ(added, (std::vector<std::pair<std::wstring, int64_t>>{{L"", 0}, {L"", 0}}));
  // Archive and file progress both equal the completed count: 0, 0 and then 10, 10.
  EXPECT_EQ(progress, (std::vector<int64_t>{0, 0, 10, 10}));

  int32_t code = 0;
  zip.OnMessage = [&](TObject*, int32_t c, const AnsiString&, const std::wstring&) { code = c; };
  zip.Cancel();
  // After Cancel, the next SetCompleted returns S_FALSE and sends a code 6 message.
  EXPECT_EQ(cb->SetCompleted(&v), S_FALSE);
  EXPECT_EQ(code, 6);
}

TEST(UpdateCallback, PasswordFlagAndString) {
  TSevenZip zip(nullptr);
  zip.Password = L"9";
  auto withPassword = CallbackFor(zip, {}, L"");
  int32_t defined = 0;
  BSTR text = nullptr;
  ASSERT_EQ(withPassword->CryptoGetTextPassword2(&defined, &text), S_OK);
  // -1 means a password is defined.
  EXPECT_EQ(defined, -1);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::wstring(text), L"9");
  // The string is freed through the component's SysFreeStringProc.
  reinterpret_cast<TSysFreeStringFunc>(zip.SysFreeStringProc)(text);

  zip.Password.clear();
  auto without = CallbackFor(zip, {}, L"");
  defined = 5;
  // This sentinel pointer is never dereferenced; it shows that an empty password clears the flag
  // and leaves the out string untouched.
  BSTR untouched = reinterpret_cast<BSTR>(0x1);
  ASSERT_EQ(without->CryptoGetTextPassword2(&defined, &untouched), S_OK);
  EXPECT_EQ(defined, 0);
  EXPECT_EQ(untouched, reinterpret_cast<BSTR>(0x1));
}

TEST(StreamReader, ReadsSeeksAndReportsEmptyFiles) {
  TempDrive drive;
  drive.WriteFile("data.bin", "0123456789");
  drive.WriteFile("empty.bin", "");
  TSevenZip zip(nullptr);
  {
    TComPtr<TMyStreamReader> r(NewInterfaced<TMyStreamReader>(&zip, L"C:\\data.bin"));
    uint64_t size = 0, pos = 0;
    EXPECT_EQ(r->GetSize(&size), S_OK);
    EXPECT_EQ(size, 10u);
    // Origin 2 counts from the end, so -3 lands at 10 - 3 = 7.
    EXPECT_EQ(r->Seek(-3, 2, &pos), S_OK);
    EXPECT_EQ(pos, 7u);
    char buf[8] = {};
    uint32_t got = 0;
    // Asking for 8 bytes at position 7 returns the 3 that remain.
    EXPECT_EQ(r->Read(buf, 8, &got), S_OK);
    EXPECT_EQ(std::string(buf, got), "789");
  }
  TComPtr<TMyStreamReader> e(NewInterfaced<TMyStreamReader>(&zip, L"C:\\empty.bin"));
  uint64_t size = 77, pos = 0;
  // For an empty file, GetSize and Seek answer S_FALSE and leave the output value as it was (77).
  EXPECT_EQ(e->GetSize(&size), S_FALSE);
  EXPECT_EQ(size, 77u);
  EXPECT_EQ(e->Seek(0, 2, &pos), S_FALSE);
  // The last reference is dropped before LastOSError is read.
  e.Reset();
  EXPECT_EQ(zip.LastOSError, 0u);

  // A file that cannot be opened reads as empty; the reason reaches the component.
  TComPtr<TMyStreamReader> missing(NewInterfaced<TMyStreamReader>(&zip, L"C:\\missing.bin"));
  char buf[4];
  uint32_t got = 9;
  // Read still succeeds with 0 bytes, so the caller sees an empty file.
  EXPECT_EQ(missing->Read(buf, 4, &got), S_OK);
  EXPECT_EQ(got, 0u);
  missing.Reset();
  EXPECT_EQ(zip.LastOSError, win::ERROR_FILE_NOT_FOUND);
}

TEST(StreamWriter, VolumesFollowTheBoundaryRule) {
  TempDrive drive;
  // Writers store OS errors in this shared atomic, so no component is needed.
  std::atomic<win::DWORD> error{0};
  {
    // With a volume size of 100, 250 bytes fill volumes of 100, 100 and 50.
    TComPtr<TMyStreamWriter> w(NewInterfaced<TMyStreamWriter>(&error, L"C:\\a.7z", time(nullptr), 0x20, 100, false));
    WriteBytes(w.Get(), 250);
  }
  EXPECT_EQ(VolumeSizes(drive, "a.7z"), (std::vector<uintmax_t>{100, 100, 50}));
  {
    TComPtr<TMyStreamWriter> w(NewInterfaced<TMyStreamWriter>(&error, L"C:\\b.7z", time(nullptr), 0x20, 100, false));
    WriteBytes(w.Get(), 120);
    WriteBytes(w.Get(), 80);  // ends on the boundary: the third volume is opened, empty
  }
  EXPECT_EQ(VolumeSizes(drive, "b.7z"), (std::vector<uintmax_t>{100, 100, 0}));
  {
    // Seeking back (as the library does for the start header) writes in place.
    TComPtr<TMyStreamWriter> w(NewInterfaced<TMyStreamWriter>(&error, L"C:\\c.7z", time(nullptr), 0x20, 0, false));
    WriteBytes(w.Get(), 10);
    uint64_t pos = 0;
    // Origin 0 counts from the start, so the 4 marker bytes overwrite positions 2 to 5 and the
    // file becomes "xx!!!!xxxx".
    EXPECT_EQ(w->Seek(2, 0, &pos), S_OK);
    const uint32_t marker = 0x21212121;
    uint32_t written = 0;
    EXPECT_EQ(w->Write(&marker, 4, &written), S_OK);
    // Seeking to the end shows that the overwrite did not grow the file.
    EXPECT_EQ(w->Seek(0, 2, &pos), S_OK);
    EXPECT_EQ(pos, 10u);
    // SetSize is refused with S_FALSE, and the file stays at 10 bytes.
    EXPECT_EQ(w->SetSize(3), S_FALSE);
  }
  EXPECT_EQ(drive.ReadFile("c.7z"), "xx!!!!xxxx");
  EXPECT_EQ(error, 0u);
}

TEST(StreamWriter, AppendsBehindTheModule) {
  TempDrive drive;
  const std::string module(300, 'm');
  drive.WriteFile("rep.exe", module);
  std::atomic<win::DWORD> error{0};
  {
    // With the last flag true, the writer opens the existing executable and starts after its 300
    // bytes, so the archive follows the module.
    TComPtr<TMyStreamWriter> w(NewInterfaced<TMyStreamWriter>(&error, L"C:\\rep.exe", time(nullptr), 0x20, 0, true));
    EXPECT_EQ(w->Position, 300);
    WriteBytes(w.Get(), 5);
  }
  EXPECT_EQ(drive.ReadFile("rep.exe"), module + "xxxxx");
  {
    // Further volumes carry the executable's name and a number from 002 on.
    TComPtr<TMyStreamWriter> w(NewInterfaced<TMyStreamWriter>(&error, L"C:\\rep.exe", time(nullptr), 0x20, 400, true));
    // The volume size counts the module. rep.exe is already 305 bytes, so 95 more bytes bring it
    // to 400 and the remaining 150 - 95 = 55 bytes go to .002.
    WriteBytes(w.Get(), 150);
  }
  EXPECT_EQ(fs::file_size(drive.Host("rep.exe")), 400u);
  EXPECT_EQ(fs::file_size(drive.Host("rep.exe.002")), 55u);
}

TEST(StreamWriter, UncreatableFileRaisesTheSilentAbort) {
  TempDrive drive;
  std::atomic<win::DWORD> error{0};
  // The failure happens while the writer is constructed, so NewInterfaced itself throws, after the
  // OS error has been stored.
  EXPECT_THROW(NewInterfaced<TMyStreamWriter>(&error, L"C:\\no\\dir\\a.7z", time(nullptr), 0x20, 0, false), EAbort);
  EXPECT_EQ(error, win::ERROR_PATH_NOT_FOUND);
}
