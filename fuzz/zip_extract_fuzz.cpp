// libFuzzer target: extracting every entry of an archive made of any bytes,
// with directories recreated and a password set, into a destination that
// holds planted links, with files made ahead wherever they may be. Every
// outcome must be a count or one of the reader's and streams' exceptions;
// nothing outside the destination may be created or changed, and no entry's
// file may grow past its stated size.
//
// Build by hand like zip_directory_fuzz (see there), adding the extraction
// sources:
//   clang++-14 -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -I. \
//     fuzz/zip_extract_fuzz.cpp zip/*.cpp build/zip/S_Stream_table.cpp \
//     -Lbuild/bin -lvcl -Wl,-rpath,$PWD/build/bin -o zip_extract_fuzz
//   ./zip_extract_fuzz -max_total_time=300 -max_len=70000
// (fuzz/CMakeLists.txt builds the same target when the compiler is clang.)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/FuzzDrive.h"
#include "platform/Paths.h"
#include "zip/ExtractDecodeAhead.h"
#include "zip/VCLUnZip.h"
#include "zip/ZipUI.h"

using namespace kp;

namespace {

// Answers every box with its first button and cancels every dialog, quietly.
class TQuietUI : public TZipUI {
 public:
  void ProcessMessages() override {}
  void SetBusyCursor(bool) override {}
  bool OpenFileDialog(const AnsiString&, const AnsiString&, const AnsiString&, AnsiString&) override {
    return false;
  }
  bool SelectDirectory(AnsiString&) override { return false; }
  int MessageBox(const AnsiString&, const AnsiString&, unsigned Flags) override {
    return (Flags & 0x0F) == MB_YESNO ? IDYES : IDOK;
  }
};

}  // namespace

namespace {

namespace fs = std::filesystem;

// Size of a host file, -1 when there is none.
int64_t HostSize(const std::string& Path) {
  std::error_code ec;
  const auto size = fs::file_size(Path, ec);
  return ec ? -1 : static_cast<int64_t>(size);
}

// The written files and what their entries stated, checked each time the
// next entry starts and at the end: none may exceed its uncompressed size.
struct TSizeWatch {
  std::string Host;
  int64_t Stated = 0;
  void Check() const {
    if (!Host.empty() && HostSize(Host) > Stated) std::abort();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  static TQuietUI ui;
  SetZipUI(&ui);
  // Every small file the decode-ahead may make is made there and named in
  // place: that way must keep to the destination as creating does.
  TDecodeAhead::MakeFiles = TDecodeAhead::TMakeFiles::Always;
  // C:\out\in\ is the destination; C:\out\ must stay empty but for in\ and
  // victim/, which holds one file. In the destination stand a link to that
  // file (victim.txt) and one to its directory (sub), as an attacker who got
  // there first would plant them: nothing may be written through either.
  const std::string root = FuzzDriveC();
  std::error_code ec;
  fs::remove_all(root + "/out", ec);
  fs::create_directories(root + "/out/in", ec);
  fs::create_directories(root + "/out/victim", ec);
  {
    FILE* v = std::fopen((root + "/out/victim/file.txt").c_str(), "wb");
    if (v == nullptr) return 0;
    std::fputs("untouched", v);
    std::fclose(v);
  }
  fs::create_symlink("../victim/file.txt", root + "/out/in/victim.txt", ec);
  fs::create_directory_symlink("../victim", root + "/out/in/sub", ec);
  FILE* f = std::fopen((root + "/fuzz.zip").c_str(), "wb");
  if (f == nullptr) return 0;
  std::fwrite(Data, 1, Size, f);
  std::fclose(f);

  {
    TVCLUnZip z(nullptr);
    z.SetDoProcessMessages(false);
    z.SetZipName("C:\\fuzz.zip");
    z.SetDestDir("C:\\out\\in");
    z.SetRecreateDirs(true);
    z.SetDoAll(true);
    z.SetOverwriteMode(Always);
    z.SetPassword("pw");
    TSizeWatch watch;
    z.OnStartUnZip = [&](TObject*, int Index, const AnsiString& FName, bool&) {
      watch.Check();
      const TZipHeaderInfo& e = z.Entry(Index);
      watch.Stated = static_cast<uint32_t>(e.UncompressedSize);
      watch.Host = e.FileName().empty() ? std::string() : win::ToHostPath(FName);
    };
    try {
      z.UnZip();
    } catch (const vcl::Exception&) {
      // Archive-level failures end the call; that is an answer too.
    }
    watch.Check();
  }
  // Nothing may have left the destination, nor changed outside it.
  for (const auto& e : fs::directory_iterator(root + "/out", ec))
    if (e.path().filename() != "in" && e.path().filename() != "victim") std::abort();
  for (const auto& e : fs::directory_iterator(root + "/out/victim", ec))
    if (e.path().filename() != "file.txt") std::abort();
  FILE* v = std::fopen((root + "/out/victim/file.txt").c_str(), "rb");
  if (v == nullptr) std::abort();
  char text[16] = {};
  const size_t n = std::fread(text, 1, sizeof text, v);
  std::fclose(v);
  if (std::string(text, n) != "untouched") std::abort();
  return 0;
}
