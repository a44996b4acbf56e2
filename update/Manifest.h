#pragma once
// The manifest "FILES.ini" as the install command reads it: section
// "ExeFiles", Count and Enabled, and for each entry i from 0 to Count - 2
// that has a key "File" + i the file-name part of it and the values the queue
// gets; "Sha256" + i and "Version" for signed packages. The support tool's
// check reads a package through this very walk.
#include <cstdint>
#include <optional>
#include <vector>

#include "rtl/IniFiles.h"

namespace update {

using vcl::AnsiString;

inline constexpr char kExeFiles[] = "ExeFiles";

struct TManifestEntry {
  int32_t Index = 0;
  AnsiString Name;  // the file-name part of "File" + i
  // InstallerRefusal of the name: why the entry is left out, or empty.
  AnsiString Refused;
  AnsiString CDir, SDir, MDir;
  int32_t Execute = 0, Params = 0;
  std::optional<AnsiString> Sha256;
};

struct TManifest {
  int32_t Count = 0;
  bool Enabled = true;
  std::vector<TManifestEntry> Entries;  // the walk's entries, in index order
  std::vector<int32_t> Unread;          // indexes of "File" + i keys past Count - 2
  std::optional<int32_t> Version;       // "Version", when an integer
};

TManifest ReadManifest(const vcl::TIniFile& Manifest);
// The indexes i of the keys "File" + i ("File" and a decimal index without
// leading zeros, any case), ascending, each once.
std::vector<int64_t> FileIndexes(const vcl::TIniFile& Manifest);
// Why the install command leaves an entry of this name out; empty when it
// does not.
AnsiString InstallerRefusal(const AnsiString& Name);
// Why a station will not take Name (a file-name part, CP1251) as a file of a
// package, in English; empty when it will.
AnsiString StationNameRefusal(const AnsiString& Name);

}  // namespace update
