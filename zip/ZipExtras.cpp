/*
 * Reads a ZIP extra field as a chain of records, each a little-endian tag and size followed by its
 * data, and fills a TExtraFields from the records it recognises. ParseExtraFields walks the chain
 * and passes each record to a helper or handles it in place. The extended timestamp is held apart
 * and used at the end only when no NTFS time was found, so the NTFS time wins.
 */
#include "zip/ZipExtras.h"

#include "zip/codecs/Crc32.h"

namespace kp {

namespace {

// Little-endian readers with no bounds checks; every caller first checks that the bytes lie inside
// the record.
uint16_t Get16(const uint8_t* P) {
  return static_cast<uint16_t>(P[0] | (P[1] << 8));
}
uint32_t Get32(const uint8_t* P) {
  return uint32_t{P[0]} | (uint32_t{P[1]} << 8) | (uint32_t{P[2]} << 16) | (uint32_t{P[3]} << 24);
}
uint64_t Get64(const uint8_t* P) {
  return uint64_t{Get32(P)} | (uint64_t{Get32(P + 4)} << 32);
}

enum : uint16_t {
  Zip64Tag = 0x0001,
  NtfsTag = 0x000A,
  PkwareUnixTag = 0x000D,
  InfoZipOldUnixTag = 0x5855,
  InfoZipUnixTag = 0x7875,
  ExtendedTimeTag = 0x5455,
  UnicodePathTag = 0x7075,
  AesTag = 0x9901,
};

// Seconds from 1601-01-01 to 1970-01-01.
constexpr int64_t UnixEpochInFileTime = 11644473600;

void Zip64Field(const uint8_t* P, size_t Size, uint32_t Uncompressed32, uint32_t Compressed32,
                uint32_t Offset32, uint16_t Disk16, bool Central, TExtraFields& X) {
  size_t at = 0;
  // A value is read only when the record's own field is all ones and eight bytes remain. A value
  // that is not wanted does not move at, so the next wanted value comes from the same place.
  // Example: uncompressed 0xFFFFFFFF and compressed 1000 read only Uncompressed, from bytes 0..7.
  auto take64 = [&](bool Wanted, bool& Has, uint64_t& Value) {
    if (!Wanted || at + 8 > Size) return;
    Value = Get64(P + at);
    Has = true;
    at += 8;
  };
  take64(Uncompressed32 == 0xFFFFFFFF, X.HasUncompressed, X.Uncompressed);
  take64(Compressed32 == 0xFFFFFFFF, X.HasCompressed, X.Compressed);
  if (Central) {
    take64(Offset32 == 0xFFFFFFFF, X.HasOffset, X.Offset);
    if (Disk16 == 0xFFFF && at + 4 <= Size) {
      X.Disk = Get32(P + at);
      X.HasDisk = true;
    }
  }
  // Set even when the record was too short to give any value, so the caller skips any further
  // Zip64 record.
  X.Zip64 = true;
}

void NtfsField(const uint8_t* P, size_t Size, TExtraFields& X) {
  // Four reserved bytes, then attributes as tag, size, value; tag 1 holds the
  // modification, access and creation times.
  for (size_t at = 4; at + 4 <= Size;) {
    const uint16_t tag = Get16(P + at);
    const uint16_t size = Get16(P + at + 2);
    at += 4;
    // An attribute that runs past the record ends the scan.
    if (at + size > Size) return;
    if (tag == 1 && size >= 8) {
      const uint64_t modified = Get64(P + at);
      // A zero time, or one too large for int64_t, leaves UtcModTime unset, but the return below
      // still ends the scan.
      if (modified != 0 && modified < uint64_t{INT64_MAX})
        X.UtcModTime = static_cast<int64_t>(modified);
      return;
    }
    at += size;
  }
}

void ExtendedTimeField(const uint8_t* P, size_t Size, TExtraFields& X) {
  // Flags, then the modification time first when bit 0 says it is there:
  // signed Unix seconds.
  if (Size < 5 || (P[0] & 1) == 0 || X.UtcModTime != 0) return;
  // Going through int32_t sign-extends, so times before 1970 come out negative. Example: 0 seconds
  // gives 11644473600 * 10000000.
  const int64_t seconds = static_cast<int32_t>(Get32(P + 1));
  X.UtcModTime = (seconds + UnixEpochInFileTime) * 10000000;
}

}  // namespace

TExtraFields ParseExtraFields(const uint8_t* Extra, size_t Length, uint32_t Uncompressed32,
                              uint32_t Compressed32, uint32_t Offset32, uint16_t Disk16,
                              bool Central, const std::string& RawName) {
  TExtraFields x;
  int64_t extendedTime = 0;
  for (size_t at = 0; at + 4 <= Length;) {
    const uint16_t tag = Get16(Extra + at);
    const size_t size = Get16(Extra + at + 2);
    const uint8_t* p = Extra + at + 4;
    at += 4;
    // A record that claims more bytes than remain stops the whole walk, so no later record is
    // read.
    if (at + size > Length) break;
    switch (tag) {
      case Zip64Tag:
        if (!x.Zip64)
          Zip64Field(p, size, Uncompressed32, Compressed32, Offset32, Disk16, Central, x);
        break;
      case NtfsTag:
        NtfsField(p, size, x);
        break;
      case ExtendedTimeTag: {
        // Parsed into a scratch struct so that the UtcModTime test in ExtendedTimeField does not
        // see an NTFS time already in x. A later extended timestamp replaces an earlier one.
        TExtraFields t;
        ExtendedTimeField(p, size, t);
        if (t.UtcModTime != 0) extendedTime = t.UtcModTime;
        break;
      }
      case UnicodePathTag:
        // Version 1, the CRC-32 of the stored name, the name in UTF-8. A CRC
        // that does not match means another tool renamed the entry since.
        if (size >= 5 && p[0] == 1 &&
            Get32(p + 1) == ~UpdateCRC(0xFFFFFFFF, reinterpret_cast<const uint8_t*>(RawName.data()),
                                       static_cast<uint32_t>(RawName.size()))) {
          x.HasUnicodeName = true;
          x.UnicodeName.assign(reinterpret_cast<const char*>(p + 5), size - 5);
        }
        break;
      case PkwareUnixTag:
      case InfoZipOldUnixTag:
      case InfoZipUnixTag:
        x.UnixOwner = true;
        break;
      case AesTag:
        // Version, vendor "AE", key strength, the real method.
        if (size >= 7 && p[2] == 'A' && p[3] == 'E' && p[4] >= 1 && p[4] <= 3) {
          x.AesVersion = Get16(p);
          x.AesStrength = p[4];
          x.AesMethod = Get16(p + 5);
        }
        break;
      default:
        break;
    }
    at += size;
  }
  // The extended timestamp is used only when no NTFS time was kept.
  if (x.UtcModTime == 0) x.UtcModTime = extendedTime;
  return x;
}

}  // namespace kp
