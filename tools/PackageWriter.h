#pragma once
// A small ZIP writer for update packages: flat entries, stored (the station
// reads every method, but stored entries need nothing beyond this file and
// executables hardly shrink), each encrypted with the package password,
// either with the traditional PKWARE cipher every station reads or with
// WinZip AES-256 (AE-2). Names are given in CP1251 and written in CP866
// without a flag when they have that form (as DOS-era zip tools wrote
// them, for stations that read OEM names), else in UTF-8 with the name flag.
// No Zip64: an entry or archive past 4 GiB is refused.
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

struct TPackageEntry {
  std::string Name;   // CP1251, no directory
  std::string Bytes;
};

// The archive's bytes; throws std::runtime_error when the data do not fit a
// ZIP without Zip64 or the cipher library fails. ModTime: Unix seconds.
std::string WritePackage(const std::vector<TPackageEntry>& Entries, const std::string& Password,
                         bool Aes, int64_t ModTime);

}  // namespace tools
