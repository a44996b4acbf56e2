/*
 * Prints the listing for upd-unzip -l. PrintListing walks the open archive's entries in order and
 * writes one fixed-width row per entry: sizes, a method name from MethodName, the CRC, the DOS
 * timestamp unpacked into date and time, an encryption mark, and the path made readable by
 * ShownPath. It then writes a total row whose sums are kept in 64-bit counters.
 */
#include "tools/upd-unzip-list.h"

#include <algorithm>

#include "platform/CodePages.h"

namespace updunzip {

namespace {

std::string MethodName(unsigned method) {
  switch (method) {
    case 0: return "Stored";
    case 1: return "Shrunk";
    // Methods 2 to 5 are the four Reduce levels, shifted down by one, so method 4 shows as
    // Reduce3.
    case 2: case 3: case 4: case 5: return "Reduce" + std::to_string(method - 1);
    case 6: return "Implode";
    case 8: return "Deflate";
    case 9: return "Deflat64";
    case 12: return "BZip2";
    case 14: return "LZMA";
    case 93: return "Zstd";
    case 95: return "XZ";
    case 98: return "PPMd";
    case 99: return "AES";
    // Any other number still gets a name, such as Unk:7, so the Method column is never blank.
    default: return "Unk:" + std::to_string(method);
  }
}

}  // namespace

std::string ShownPath(const kp::AnsiString& StoredPath) {
  // Separators first: an escape may hold a backslash of its own (0x1C is ^\ ).
  std::string path = StoredPath;
  std::replace(path.begin(), path.end(), '\\', '/');
  // Control characters never reach the terminal.
  return win::AnsiToUtf8(win::EscapeControlChars(path));
}

void PrintListing(const kp::TVCLUnZip& Zip, std::FILE* Out) {
  std::fprintf(Out, "    Length       Size  Method    CRC-32    Date       Time      Enc  Name\n");
  std::fprintf(Out, "----------  ---------  --------  --------  ---------- --------  ---  ----\n");
  uint64_t length = 0, size = 0;
  const int count = Zip.EntryCount();
  for (int i = 0; i < count; ++i) {
    const kp::TZipHeaderInfo& e = Zip.Entry(i);
    const uint32_t dos = e.LastModFileDateTime;  // time in the low word, date in the high
    // Behind AES the method its data is compressed with, marked AES
    // instead of "*".
    const char* mark = e.IsAes() ? "AES" : e.IsEncrypted() ? "*" : "";
    // The DOS stamp packs year minus 1980 in bits 25-31, month in 21-24, day in 16-20, hour in
    // 11-15, minute in 5-10 and halved seconds in 0-4. A low word of 0x6000 prints as 12:00:00,
    // and a seconds field of 29 prints as 58.
    std::fprintf(Out, "%10llu %10llu  %-8s  %08x  %04u-%02u-%02u %02u:%02u:%02u  %3s  %s\n",
                 static_cast<unsigned long long>(e.UncompressedSize),
                 static_cast<unsigned long long>(e.CompressedSize), MethodName(e.DataMethod()).c_str(), e.CRC32,
                 1980 + (dos >> 25), (dos >> 21) & 15, (dos >> 16) & 31, (dos >> 11) & 31, (dos >> 5) & 63,
                 (dos & 31) * 2, mark, ShownPath(e.Directory() + e.FileName()).c_str());
    // The casts keep both sums in 64 bits, whatever the width of the entry's own size fields.
    length += static_cast<uint64_t>(e.UncompressedSize);
    size += static_cast<uint64_t>(e.CompressedSize);
  }
  std::fprintf(Out, "----------  ---------                                               ----\n");
  std::fprintf(Out, "%10llu %10llu  %d %s\n", static_cast<unsigned long long>(length),
               static_cast<unsigned long long>(size), count, count == 1 ? "entry" : "entries");
}

}  // namespace updunzip
