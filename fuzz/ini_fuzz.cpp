// libFuzzer target: the INI reader and writer on any file. The input is the
// file's bytes; a fixed set of reads, then writes, then reads again. Beyond
// "no crash": a value just written reads back as written, the file written is
// read back the same by a fresh reader, the same writes collected in a batch
// give the same bytes, and TMemIniFile reads what TIniFile reads.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzDrive.h"
#include "rtl/IniFiles.h"
#include "rtl/StringList.h"

using namespace vcl;

static std::string ReadAll(const std::string& path) {
  std::string bytes;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
    std::fclose(f);
  }
  return bytes;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string host = FuzzDriveC() + "/fuzz.ini";
  FILE* f = std::fopen(host.c_str(), "wb");
  if (f == nullptr) return 0;
  std::fwrite(Data, 1, Size, f);
  std::fclose(f);
  std::FILE* copy = std::fopen((FuzzDriveC() + "/batch.ini").c_str(), "wb");
  if (copy == nullptr) return 0;
  std::fwrite(Data, 1, Size, copy);
  std::fclose(copy);
  try {
    TIniFile ini("C:\\fuzz.ini");
    const TMemIniFile mem("C:\\fuzz.ini");
    TStringList sections;
    ini.ReadSections(&sections);
    for (int i = 0; i < sections.Count() && i < 20; ++i) {
      TStringList values, keys, memKeys;
      ini.ReadSectionValues(sections.Get(i), &values);
      ini.ReadSection(sections.Get(i), &keys);
      mem.ReadSection(sections.Get(i), &memKeys);
      if (keys.Text() != memKeys.Text()) std::abort();
      for (int k = 0; k < keys.Count() && k < 20; ++k)
        if (ini.ReadString(sections.Get(i), keys.Get(k), "<none>") !=
            mem.ReadString(sections.Get(i), keys.Get(k), "<none>"))
          std::abort();
      if (ini.ReadInteger(sections.Get(i), "Count", 0) != mem.ReadInteger(sections.Get(i), "Count", 0))
        std::abort();
    }
    // The manifest's and the queue's own section and keys.
    ini.ReadInteger("ExeFiles", "Count", 0);
    ini.WriteString("ExeFiles", "0", "a.exe");
    ini.WriteInteger("a.exe", "Params", -2147483647 - 1);
    ini.WriteBool("a.exe", "Enabled", true);
    if (sections.Count() > 0) ini.WriteString(sections.Get(0), "k", "v=w");
    TIniFile batch("C:\\batch.ini");
    batch.BeginUpdate();
    batch.WriteString("ExeFiles", "0", "a.exe");
    batch.WriteInteger("a.exe", "Params", -2147483647 - 1);
    batch.WriteBool("a.exe", "Enabled", true);
    if (sections.Count() > 0) batch.WriteString(sections.Get(0), "k", "v=w");
    batch.EndUpdate();
    if (ReadAll(FuzzDriveC() + "/batch.ini") != ReadAll(host)) std::abort();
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
