#pragma once
// The counting of one entry's data that decoding in place (the entry step)
// and decoding ahead (zip/ExtractDecodeAhead.h) share: what a refill asks
// for, the archive that ends inside the entry, the output's size check, the
// stored copy and the tail of a WinZip AES entry. Each side supplies only how
// it reads (and decrypts) the archive's bytes.
#include <algorithm>
#include <cstdint>

#include "zip/codecs/Aes.h"
#include "zip/codecs/WorkArea.h"
#include "zip/kpZipObj.h"

namespace kp {

// Where an entry's data starts: after its local header's fixed part and the
// name and extra field whose lengths that part gives (they may differ from
// the central record's; every other value comes from the central record).
inline int64_t LocalDataOffset(int64_t LocalHeaderOffset, const uint8_t (&Local)[LocalHeaderSize]) {
  return LocalHeaderOffset + LocalHeaderSize + (Local[26] | Local[27] << 8) + (Local[28] | Local[29] << 8);
}

// What the last byte of a traditionally encrypted entry's header must be
// for a password to be taken: the high byte of the CRC, or of the DOS time
// when a data descriptor follows the data (the CRC was not known in time).
inline uint8_t PasswordCheckByte(const TZipHeaderInfo& E) {
  return E.HasDataDescriptor() ? static_cast<uint8_t>(E.LastModFileDateTime >> 8) : static_cast<uint8_t>(E.CRC32 >> 24);
}

// The size of the next read of the entry's compressed bytes, taken off Left
// (the bytes not yet asked for): a chunk, less at the entry's end, 0 after it.
inline int32_t TakeChunk(int64_t& Left) {
  const auto n = static_cast<int32_t>(std::clamp<int64_t>(Left, 0, TCodecWorkArea::ChunkSize));
  Left -= n;
  return n;
}

// A refill that got fewer bytes than it asked for: the archive ended inside
// the entry's data, which ends the whole extraction.
inline void CheckRefill(int32_t Got, int32_t Asked) {
  if (Got < Asked) throw EFatalUnzipError("Premature end of file reached");
}

// Before the decoded bytes W holds are taken: they must not pass the entry's
// Size (the chunk is then not written, and the CRC test decides).
inline void CheckOutputSize(const TCodecWorkArea& W, int64_t Size) {
  if (W.BytesWritten + W.OutCount > Size) throw EBiggerThanUncompressed("File is larger than uncompressed size!");
}

// Method 0: the entry's bytes go to the output in chunks, each read (and
// decrypted) by Read(To, Count), which returns the bytes it got. An archive
// that ends early ends the entry with what came: going on would only fill the
// disk with stale buffer bytes up to whatever size the entry claims, and the
// CRC test rejects the entry.
template <class TRead>
void CopyStoredEntry(TCodecWorkArea& W, int64_t& Left, TRead Read) {
  while (Left > 0) {
    const int32_t n = TakeChunk(Left);
    const int32_t got = Read(W.OutStart, n);
    W.OutCount = static_cast<uint16_t>(got);
    FlushOutput(W);
    if (got < n) break;
  }
}

// After the decoder of a WinZip AES entry: the encrypted bytes it did not
// need (it stopped at its end marker or the entry's size) go into the
// authentication code, which covers every one; then the stored code, read by
// ReadRaw(To, Count) as the Left bytes before it, is compared.
template <class TReadRaw>
bool FinishAesEntry(TAesDecryptor& Aes, int64_t& Left, TReadRaw ReadRaw) {
  uint8_t buffer[TCodecWorkArea::ChunkSize];
  while (Left > 0) {
    const int32_t n = TakeChunk(Left);
    const int32_t got = ReadRaw(buffer, n);
    Aes.Authenticate(buffer, static_cast<size_t>(got > 0 ? got : 0));
    if (got < n) return false;
  }
  uint8_t mac[TAesDecryptor::MacSize];
  if (ReadRaw(mac, TAesDecryptor::MacSize) != TAesDecryptor::MacSize) return false;
  return Aes.CheckMac(mac);
}

}  // namespace kp
