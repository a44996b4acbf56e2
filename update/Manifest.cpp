/*
 * Turns an already loaded manifest into a TManifest. FileIndexes finds the section's File keys.
 * ReadManifest reads each index up to Count - 2 into an entry with its name, directories, flags
 * and optional hash, and sets any later index aside as unread. Absent or non-integer values are
 * told apart from real ones by reading a key twice with different defaults. InstallerRefusal and
 * IsInstallersOwn judge names as the install command does, and StationNameRefusal adds the checks
 * that Windows names need.
 */
#include "update/Manifest.h"

#include <algorithm>
#include <climits>

#include "platform/CodePages.h"
#include "update/PackageTrust.h"
#include "update/UpdateTexts.h"

namespace update {

using namespace vcl;

namespace {

// Default for an absent CDir, SDir or MDir key, so that an empty value stays distinct from a
// missing one.
const char kNone[] = "<none>";

// An integer value, or none when the key is absent or holds no integer.
std::optional<int32_t> IntegerValue(const TMemIniFile& Manifest, const AnsiString& Key) {
  // Reading with two different defaults separates "absent or not an integer" (the two reads
  // differ) from a real value. Version=3 gives 3 both times; a missing key gives INT32_MIN then
  // INT32_MAX, hence none.
  const int32_t low = Manifest.ReadInteger(kExeFiles, Key, INT32_MIN);
  if (low != Manifest.ReadInteger(kExeFiles, Key, INT32_MAX)) return std::nullopt;
  return low;
}

// CON, PRN, AUX, NUL, COM1..COM9 and LPT1..LPT9 name devices on Windows,
// also with an extension ("con.txt").
bool IsDeviceName(const AnsiString& Name) {
  // Only the part before the first dot counts, and trailing spaces are dropped, so "com1 .log"
  // reads as COM1. COM0 and COM10 fail the single-digit test.
  AnsiString base = Name.substr(0, Name.find('.'));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  base = win::AnsiUpperCase(base);
  if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL") return true;
  return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
         base[3] >= '1' && base[3] <= '9';
}

// A text value, or none when the key is absent.
std::optional<AnsiString> TextValue(const TMemIniFile& Manifest, const AnsiString& Key) {
  // An absent key returns each default in turn. A key whose value really is "a" fails the second
  // test, because its second read is "a", not "b", so it still comes back as a value.
  const AnsiString a = Manifest.ReadString(kExeFiles, Key, "a");
  if (a == "a" && Manifest.ReadString(kExeFiles, Key, "b") == "b") return std::nullopt;
  return a;
}

}  // namespace

std::vector<int64_t> FileIndexes(const TMemIniFile& Manifest) {
  TStringList keys;
  Manifest.ReadSection(kExeFiles, &keys);
  std::vector<int64_t> indexes;
  for (int k = 0; k < keys.Count(); ++k) {
    const AnsiString key = keys[k];
    // Lengths 5 to 14 leave 1 to 10 digits, which stoll converts without overflow. Leading zeros
    // are refused except for a lone 0, so File0, FILE2 and File02 yield 0 and 2.
    if (key.size() < 5 || key.size() > 14 || !win::AnsiSameText(key.substr(0, 4), "File")) continue;
    const AnsiString digits = key.substr(4);
    if (digits.size() > 1 && digits[0] == '0') continue;
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    indexes.push_back(std::stoll(digits));
  }
  std::sort(indexes.begin(), indexes.end());
  // Sorting and then unique drop any index that more than one key produced, so each index is
  // returned once.
  indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
  return indexes;
}

AnsiString InstallerRefusal(const AnsiString& Name) {
  // The first failing check gives the reason. An empty result means the name is accepted here.
  if (Name.empty() || Name == "." || Name == "..") return "no file name";
  if (Name.find('/') != AnsiString::npos) return "a '/' in the file name";
  return AnsiString();
}

bool IsInstallersOwn(const AnsiString& Name) {
  return win::AnsiSameText(Name, SQueueName) || win::AnsiSameText(Name, SManifestName);
}

AnsiString StationNameRefusal(const AnsiString& Name) {
  // The install command's refusals come first, then control characters, characters Windows
  // forbids, a trailing dot or space, device names, and the installer's and signature's own names.
  // The first that fails gives the text.
  if (AnsiString why = InstallerRefusal(Name); !why.empty()) return why;
  for (char c : Name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return "a control character in the name";
  if (Name.find_first_of("<>:\"|?*\\") != AnsiString::npos)
    return "a character Windows does not allow in names (< > : \" | ? *)";
  if (Name.back() == '.' || Name.back() == ' ')
    return "a name ending in a dot or space (Windows drops it)";
  if (IsDeviceName(Name)) return "a device name on Windows";
  if (IsInstallersOwn(Name) || win::AnsiSameText(Name, SSignatureName))
    return "the installer's own file name";
  return AnsiString();
}

TManifest ReadManifest(const TMemIniFile& Manifest) {
  TManifest m;
  m.Count = Manifest.ReadInteger(kExeFiles, "Count", 0);
  m.Enabled = Manifest.ReadBool(kExeFiles, "Enabled", true);
  m.Version = IntegerValue(Manifest, "Version");
  for (const int64_t i : FileIndexes(Manifest)) {
    // Count is widened before subtracting, so even INT32_MIN cannot overflow. With Count 3,
    // indexes 0 and 1 are read and 2 and above go to Unread. With Count 0 or 1, every index is
    // unread.
    if (i > int64_t{m.Count} - 2) {
      m.Unread.push_back(i);
      continue;
    }
    TManifestEntry e;
    e.Index = static_cast<int32_t>(i);
    const AnsiString index = IntToStr(i);
    e.Name = ExtractFileName(Manifest.ReadString(kExeFiles, "File" + index, ""));
    // Refused and Reserved are only recorded; the entry stays in Entries, and the caller decides
    // whether to skip or report it.
    e.Refused = InstallerRefusal(e.Name);
    e.Reserved = IsInstallersOwn(e.Name);
    e.CDir = Manifest.ReadString(kExeFiles, "CDir" + index, kNone);
    e.SDir = Manifest.ReadString(kExeFiles, "SDir" + index, kNone);
    e.MDir = Manifest.ReadString(kExeFiles, "MDir" + index, kNone);
    e.Execute = Manifest.ReadInteger(kExeFiles, "Execute" + index, 0);
    e.Params = Manifest.ReadInteger(kExeFiles, "Params" + index, 0);
    e.Sha256 = TextValue(Manifest, "Sha256" + index);
    m.Entries.push_back(e);
  }
  return m;
}

}  // namespace update
