// libFuzzer target: the installer's manifest and queue code. The input is a
// manifest (FILES.ini), then a NUL, then the queue the station already has
// (MirsalUpdate.ini). The manifest is left in the extraction directory, where
// an earlier install may leave one and where it takes part; the package
// itself, made once with zip -P, holds a.exe and b.dll. Beyond "no crash":
// nothing outside C:\KORA\Update\ is created or changed, whatever names the
// manifest gives.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/FuzzDrive.h"
#include "platform/Paths.h"
#include "plugin/tmpClass.h"
#include "vcl/Application.h"
#include "vcl/Dialogs.h"
#include "vcl/Operator.h"

namespace fs = std::filesystem;

namespace {

void WriteHost(const std::string& Path, const std::string& Bytes) {
  fs::create_directories(fs::path(Path).parent_path());
  FILE* f = std::fopen(Path.c_str(), "wb");
  if (f == nullptr) std::abort();
  std::fwrite(Bytes.data(), 1, Bytes.size(), f);
  std::fclose(f);
}

std::string ReadHost(const std::string& Path) {
  FILE* f = std::fopen(Path.c_str(), "rb");
  if (f == nullptr) return "<none>";
  std::string s;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  std::fclose(f);
  return s;
}

// Every file under Root but KORA/Update, with its bytes.
std::string Outside(const std::string& Root) {
  std::string all;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(Root, ec); it != fs::recursive_directory_iterator(); ++it) {
    const std::string p = it->path().string();
    if (p.find("/KORA/Update") != std::string::npos || p.find("/KORA/UPDATE") != std::string::npos) continue;
    all += p + "\n";
    if (it->is_regular_file()) all += ReadHost(p);
  }
  return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string root = FuzzDriveC() + "/drive";
  static const std::string package = [] {
    const std::string dir = FuzzDriveC() + "/package";
    WriteHost(dir + "/a.exe", "new a");
    WriteHost(dir + "/b.dll", "new b");
    if (std::system(("cd '" + dir + "' && zip -q -P HarborLanterns7351 ../upd.Ov9 a.exe b.dll").c_str()) != 0)
      std::abort();
    return FuzzDriveC() + "/upd.Ov9";
  }();
  static const bool ready = [] {
    setenv("STATION_DRIVE_C", (FuzzDriveC() + "/drive").c_str(), 1);
    return true;
  }();
  (void)ready;

  const std::string input(reinterpret_cast<const char*>(Data), Size);
  const size_t cut = input.find('\0');
  const std::string manifest = input.substr(0, cut);
  const std::string queue = cut == std::string::npos ? std::string() : input.substr(cut + 1);
  std::error_code ec;
  fs::remove_all(root, ec);
  WriteHost(root + "/KORA/MirsalUpdate.exe", "MZ");
  WriteHost(root + "/KORA/Station.ini", "[Station]\r\nId=1\r\n");
  WriteHost(root + "/KORA/Update/AUTO/FILES.ini", manifest);
  if (cut != std::string::npos) WriteHost(root + "/KORA/Update/MirsalUpdate.ini", queue);
  const std::string before = Outside(root);

  plugin::TtmpClass state;
  state.FOpenDialog = std::make_unique<vcl::TOpenDialog>(nullptr);
  vcl::THeadlessOperator* op = vcl::Application->Operator();
  op->Reset();
  op->AnswerOpen(win::FromHostPath(package));
  state.UpdateItemClick(nullptr);
  op->Reset();

  if (Outside(root) != before) std::abort();
  return 0;
}
