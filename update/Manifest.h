#pragma once
// The manifest "FILES.ini" as the install command reads it: section
// "ExeFiles", Count and Enabled, and for each entry i from 0 to Count - 2
// that has a key "File" + i the file-name part of it and the values the queue
// gets; "Sha256" + i and "Version" for signed packages. The install command
// and the support tool's check read a package through this one walk.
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
  // Why the install command skips the entry without a word (InstallerRefusal), or empty.
  AnsiString Refused;
  bool Reserved = false;  // the installer's own file name: left out, and said so
  AnsiString CDir, SDir, MDir;
  int32_t Execute = 0, Params = 0;
  std::optional<AnsiString> Sha256;
};

struct TManifest {
  int32_t Count = 0;
  bool Enabled = true;
  std::vector<TManifestEntry> Entries;  // the walk's entries, in index order
  std::vector<int64_t> Unread;          // indexes of "File" + i keys past Count - 2
  std::optional<int32_t> Version;       // "Version", when an integer
};

// Read from a manifest read once: a package may list thousands of files.
TManifest ReadManifest(const vcl::TMemIniFile& Manifest);
// The indexes i of the keys "File" + i ("File" and a decimal index without
// leading zeros, as the key is written; any case), ascending, each once.
std::vector<int64_t> FileIndexes(const vcl::TMemIniFile& Manifest);

// Why the install command skips an entry of this name: the extraction is
// flat, so a name that still holds a path never names an extracted file and
// must not reach outside the two directories. Empty when it does not.
AnsiString InstallerRefusal(const AnsiString& Name);
// The queue and the manifest are the installer's own: a package's file of
// either name would replace the queue, or be taken for the next manifest.
bool IsInstallersOwn(const AnsiString& Name);
// Why a station will not take Name (a file-name part, CP1251) as a file of a
// package, in English, stricter than the walk: also what Windows or the
// ZIP reader refuses, and the signature's name. Empty when it will.
AnsiString StationNameRefusal(const AnsiString& Name);

}  // namespace update
