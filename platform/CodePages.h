#pragma once
// Code pages: ANSI is Windows-1251, OEM is 866, the operating system speaks
// UTF-8, wide strings are wchar_t (UTF-32 on Linux). A character with no form in
// the target code page, or an invalid UTF-8 sequence, becomes '?'.
#include <string>
#include <string_view>

#include "platform/WinTypes.h"

namespace win {

VCL_API std::string AnsiToUtf8(std::string_view ansi);
VCL_API std::string Utf8ToAnsi(std::string_view utf8);
VCL_API std::wstring Utf8ToWide(std::string_view utf8);
VCL_API std::string WideToUtf8(std::wstring_view wide);
VCL_API std::wstring AnsiToWide(std::string_view ansi);
VCL_API std::string WideToAnsi(std::wstring_view wide);

// CP866 -> CP1251, byte for byte (the length is kept). Box drawing and shades,
// which CP1251 lacks, become '+', '-', '|' and '#'.
VCL_API std::string OemToAnsi(std::string_view oem);
// In place, as OemToCharA does with equal source and destination.
VCL_API void OemToCharA(const char* src, char* dst);

// One character at a time, for callers that must know when a conversion
// would substitute: the CP1251 byte for a code point (-1 when it has none),
// the code point of a CP866 byte, and the next code point of UTF-8 text at
// position i (advanced; 0xFFFFFFFF for a malformed sequence).
VCL_API int AnsiCharOf(char32_t cp);
VCL_API char32_t OemCharToUnicode(unsigned char b);
VCL_API char32_t NextUtf8Char(std::string_view utf8, size_t& i);

// ANSI text (a name from an archive or a manifest) made safe to show in a
// message box or on a terminal line: control characters as ^X, as unzip shows
// them (CR as ^M, ESC as ^[), and a byte that stands for a C1 control (CP1251's
// unassigned 0x98) as <U+XXXX>; all else as it is. No line break survives.
VCL_API std::string EscapeControlChars(std::string_view ansi);

// Case mapping and comparison in CP1251, Cyrillic included.
VCL_API char AnsiUpperChar(char c);
VCL_API char AnsiLowerChar(char c);
VCL_API std::string AnsiUpperCase(std::string_view s);
VCL_API std::string AnsiLowerCase(std::string_view s);
// <0, 0, >0 comparing upper-cased bytes.
VCL_API int AnsiCompareText(std::string_view a, std::string_view b);
VCL_API bool AnsiSameText(std::string_view a, std::string_view b);
// Wide upper case, as CharUpperBuffW.
VCL_API std::wstring WideUpperCase(std::wstring_view s);

}  // namespace win
