// WinZip AES entries in the entry step: the salt and password verifier in
// front of the data, the authentication code after it.
#include <algorithm>

#include "zip/ExtractDriver.h"

namespace kp {

bool ExtractionDriver::StartAes(const AnsiString& Password) {
  FHeaderDisk = Z.FCurrentDisk;
  FHeaderPos = Archive()->Position64();
  const int salt = TAesDecryptor::SaltSize(E.AesStrength);
  FHeaderSize = salt + TAesDecryptor::VerifierSize + TAesDecryptor::MacSize;
  uint8_t header[16 + TAesDecryptor::VerifierSize] = {};
  const int32_t got = ReadArchive(header, salt + TAesDecryptor::VerifierSize);
  // What the decoder gets is the data between the verifier and the code.
  E.CompressedSize -= FHeaderSize;
  if (got < salt + TAesDecryptor::VerifierSize || E.CompressedSize < 0) return false;
  return FAes.Start(Password, E.AesStrength, header, header + salt);
}

bool ExtractionDriver::FinishAes() {
  // The code covers every encrypted byte, also those the decoder did not
  // need (it stopped at its end marker or the entry's size).
  uint8_t buffer[ExtractionWorkArea::ChunkSize];
  while (E.CompressedSize > 0) {
    const int32_t n =
        static_cast<int32_t>(std::min<int64_t>(E.CompressedSize, ExtractionWorkArea::ChunkSize));
    const int32_t got = ReadArchive(buffer, n);
    FAes.Authenticate(buffer, static_cast<size_t>(got > 0 ? got : 0));
    E.CompressedSize -= n;
    if (got < n) return false;
  }
  uint8_t mac[TAesDecryptor::MacSize];
  if (ReadArchive(mac, TAesDecryptor::MacSize) != TAesDecryptor::MacSize) return false;
  return FAes.CheckMac(mac);
}

}  // namespace kp
