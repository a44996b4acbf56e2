/*
 * Turns an entry's stored name into readable ANSI text, and finds why it could not be written as a
 * Windows file name. StoredCharacters decodes the name, from the OEM code page or from UTF-8, into
 * code points and marks bytes that do not decode. EscapedStoredName and NameRefusal both work from
 * that list.
 */
#include "zip/EntryNames.h"

#include <vector>

#include "platform/CodePages.h"

namespace kp {

using namespace vcl;

namespace {

// Sits above every Unicode code point, so it cannot be confused with a real character;
// NextUtf8Char's result is compared against it.
constexpr char32_t NoCharacter = 0xFFFFFFFF;

// The stored name's characters; a byte that is no UTF-8 where UTF-8 is
// promised becomes NoCharacter followed by the byte itself.
std::vector<char32_t> StoredCharacters(const TZipHeaderInfo& Entry) {
  const AnsiString& raw = Entry.StoredName();
  std::vector<char32_t> out;
  if (!Entry.StoredNameIsUtf8()) {
    for (char c : raw) out.push_back(win::OemCharToUnicode(static_cast<unsigned char>(c)));
    return out;
  }
  for (size_t i = 0; i < raw.size();) {
    const size_t start = i;
    const char32_t cp = win::NextUtf8Char(raw, i);
    if (cp != NoCharacter) {
      out.push_back(cp);
      continue;
    }
    // Every byte the failed sequence consumed is kept, each behind its own marker, so the escaped
    // name shows them all.
    for (size_t k = start; k < i; ++k) {
      out.push_back(NoCharacter);
      out.push_back(static_cast<unsigned char>(raw[k]));
    }
  }
  return out;
}

bool IsControl(char32_t cp) { return cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F); }

// CON, PRN, AUX, NUL, COM1..COM9 and LPT1..LPT9 name devices on Windows,
// also with an extension ("con.txt") and trailing spaces.
bool IsDeviceName(const AnsiString& Part) {
  // With no dot, find gives npos and substr keeps the whole part; "con.txt" becomes "con", then
  // "CON".
  AnsiString base = Part.substr(0, Part.find('.'));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  base = win::AnsiUpperCase(base);
  if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL") return true;
  return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
         base[3] >= '1' && base[3] <= '9';
}

}  // namespace

AnsiString EscapedStoredName(const TZipHeaderInfo& Entry) {
  AnsiString out;
  const std::vector<char32_t> chars = StoredCharacters(Entry);
  for (size_t i = 0; i < chars.size(); ++i) {
    const char32_t cp = chars[i];
    if (cp == NoCharacter) {
      // The byte stored after the marker is printed in hex, for example 0xE9 as "<xE9>"; ++i steps
      // past it so it is not read as a character.
      out += Format("<x%02X>", static_cast<unsigned>(chars[++i]));
    } else if (cp < 0x20 || cp == 0x7F) {
      // Caret notation: 0x01 ^ 0x40 = 0x41 gives "^A", and 0x7F gives "^?".
      out += '^';
      out += static_cast<char>(cp ^ 0x40);
    } else if (const int a = win::AnsiCharOf(cp); a >= 0 && !IsControl(cp)) {
      out += static_cast<char>(a);
    } else {
      out += Format("<U+%04X>", static_cast<unsigned>(cp));
    }
  }
  return out;
}

// Returns an empty string when the name is acceptable, otherwise the first reason found.
AnsiString NameRefusal(const TZipHeaderInfo& Entry) {
  for (char32_t cp : StoredCharacters(Entry)) {
    if (cp == NoCharacter) return "its name is not valid UTF-8";
    if (IsControl(cp)) return "its name holds a control character";
    if (win::AnsiCharOf(cp) < 0) return "its name has characters the ANSI code page cannot hold";
  }
  // The path as it would be written; a drive letter ("C:") may start it.
  const AnsiString path = Entry.Directory() + Entry.FileName();
  // Skipping a leading drive's colon keeps the ':' check below from refusing it.
  size_t at = path.size() >= 2 && path[1] == ':' ? 2 : 0;
  while (at < path.size()) {
    size_t end = path.find('\\', at);
    if (end == AnsiString::npos) end = path.size();
    const AnsiString part = path.substr(at, end - at);
    if (part.find_first_of("<>:\"|?*") != AnsiString::npos)
      return "its name holds a character Windows does not allow in names (< > : \" | ? *)";
    if (IsDeviceName(part)) return "its name is a device name on Windows";
    // Steps past the backslash; an empty part between two backslashes passes both checks.
    at = end + 1;
  }
  return AnsiString();
}

}  // namespace kp
