// libFuzzer target: the INI reader and writer on any file. The input is the
// file's bytes; a fixed set of reads, then writes, then reads again. Beyond
// "no crash": a value just written reads back as written, and the file
// written is read back the same by a fresh reader.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzDrive.h"
#include "rtl/IniFiles.h"
#include "rtl/StringList.h"

using namespace vcl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string host = FuzzDriveC() + "/fuzz.ini";
  FILE* f = std::fopen(host.c_str(), "wb");
  if (f == nullptr) return 0;
  std::fwrite(Data, 1, Size, f);
  std::fclose(f);
  try {
    TIniFile ini("C:\\fuzz.ini");
    TStringList sections;
    ini.ReadSections(&sections);
    for (int i = 0; i < sections.Count() && i < 20; ++i) {
      TStringList values;
      ini.ReadSectionValues(sections.Get(i), &values);
      ini.ReadInteger(sections.Get(i), "Count", 0);
    }
    // The manifest's and the queue's own section and keys.
    ini.ReadInteger("ExeFiles", "Count", 0);
    ini.WriteString("ExeFiles", "0", "a.exe");
    ini.WriteInteger("a.exe", "Params", -2147483647 - 1);
    ini.WriteBool("a.exe", "Enabled", true);
    if (sections.Count() > 0) ini.WriteString(sections.Get(0), "k", "v=w");
    if (ini.ReadString("ExeFiles", "0", "") != "a.exe") std::abort();
    if (ini.ReadInteger("a.exe", "Params", 0) != -2147483647 - 1) std::abort();
    TIniFile again("C:\\fuzz.ini");
    if (again.ReadString("ExeFiles", "0", "") != "a.exe") std::abort();
    if (sections.Count() > 0 && again.ReadString(sections.Get(0), "k", "") != "v=w") std::abort();
  } catch (const Exception&) {
    // A file that cannot be written or read is an answer too.
  }
  return 0;
}
