// WinZip AES entries in the entry step: the salt and password verifier in
// front of the data, the authentication code after it.
#include "zip/EntryCounting.h"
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
  return FinishAesEntry(FAes, E.CompressedSize,
                        [this](uint8_t* To, int32_t Count) { return ReadArchive(To, Count); });
}

}  // namespace kp
