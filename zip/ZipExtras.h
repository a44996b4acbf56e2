#pragma once
// The extra fields the reader understands, taken from a central record or a
// local header: Zip64 sizes, offset and disk (0x0001), WinZip AES (0x9901),
// Info-ZIP's Unicode path (0x7075), the extended timestamp (0x5455), the
// NTFS times (0x000A), and whether a Unix owner field (0x7875, 0x5855, 0x000D)
// is there. Everything else in the extra field is skipped, and so is a field
// that claims more bytes than the extra field holds.
#include <cstddef>
#include <cstdint>
#include <string>

namespace kp {

struct TExtraFields {
  // Zip64: each value is present only where the record's own field is all
  // ones (sizes 0xFFFFFFFF, disk 0xFFFF), in this order.
  bool Zip64 = false;
  bool HasUncompressed = false, HasCompressed = false, HasOffset = false, HasDisk = false;
  uint64_t Uncompressed = 0, Compressed = 0, Offset = 0;
  uint32_t Disk = 0;
  // WinZip AES.
  uint8_t AesStrength = 0;
  uint16_t AesVersion = 0, AesMethod = 0;
  // Unicode path: the UTF-8 name, when its CRC matches the stored name.
  bool HasUnicodeName = false;
  std::string UnicodeName;
  // A Unix owner field: the entry was made on Unix. Only Unix archivers write
  // one, so it stands in for the host a local header does not record.
  bool UnixOwner = false;
  // Modification time, FILETIME value (100 ns since 1601, UTC); 0 none. NTFS
  // times win over the extended timestamp, whose resolution is a second.
  int64_t UtcModTime = 0;
};

// Reads Extra[0 .. Length). The 32-bit sizes, offset and disk of the record
// decide which Zip64 values are present; RawName is the name as stored.
TExtraFields ParseExtraFields(const uint8_t* Extra, size_t Length, uint32_t Uncompressed32,
                              uint32_t Compressed32, uint32_t Offset32, uint16_t Disk16,
                              bool Central, const std::string& RawName);

}  // namespace kp
