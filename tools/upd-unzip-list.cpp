#include "tools/upd-unzip-list.h"

#include "platform/CodePages.h"

namespace updunzip {

namespace {

std::string MethodName(unsigned method) {
  switch (method) {
    case 0: return "Stored";
    case 1: return "Shrunk";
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
    default: return "Unk:" + std::to_string(method);
  }
}

}  // namespace

std::string ShownPath(const kp::AnsiString& StoredPath) {
  const std::string utf8 = win::AnsiToUtf8(StoredPath);
  std::string s;
  for (size_t i = 0; i < utf8.size(); ++i) {
    const char c = utf8[i];
    const auto next = static_cast<unsigned char>(i + 1 < utf8.size() ? utf8[i + 1] : 0);
    if (c == '\\') {
      s += '/';
    } else if ((c >= 0 && c < 0x20) || c == 0x7F) {
      // Control characters never reach the terminal: ESC shows as ^[, as unzip does.
      s += '^';
      s += static_cast<char>(c ^ 0x40);
    } else if (static_cast<unsigned char>(c) == 0xC2 && next >= 0x80 && next <= 0x9F) {
      // A C1 control (CP1251's unassigned 0x98 is one) that some terminals obey.
      char code[16];
      std::snprintf(code, sizeof code, "<U+%04X>", next);
      s += code;
      ++i;
    } else {
      s += c;
    }
  }
  return s;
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
    std::fprintf(Out, "%10llu %10llu  %-8s  %08x  %04u-%02u-%02u %02u:%02u:%02u  %3s  %s\n",
                 static_cast<unsigned long long>(e.UncompressedSize),
                 static_cast<unsigned long long>(e.CompressedSize), MethodName(e.DataMethod()).c_str(), e.CRC32,
                 1980 + (dos >> 25), (dos >> 21) & 15, (dos >> 16) & 31, (dos >> 11) & 31, (dos >> 5) & 63,
                 (dos & 31) * 2, mark, ShownPath(e.Directory() + e.FileName()).c_str());
    length += static_cast<uint64_t>(e.UncompressedSize);
    size += static_cast<uint64_t>(e.CompressedSize);
  }
  std::fprintf(Out, "----------  ---------                                               ----\n");
  std::fprintf(Out, "%10llu %10llu  %d %s\n", static_cast<unsigned long long>(length),
               static_cast<unsigned long long>(size), count, count == 1 ? "entry" : "entries");
}

}  // namespace updunzip
