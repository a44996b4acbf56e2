// The data path under the entry step: compressed input from the archive (also
// across the parts of a split set), output to the entry's file with CRC and
// progress, the encryption header and the stored method.
#include <climits>

#include "zip/codecs/Crc32.h"
#include "zip/ExtractDriver.h"
#include "zip/ExtractFile.h"
#include "zip/EntryCounting.h"
#include "zip/ZipUI.h"

namespace kp {

using namespace vcl;

int32_t ExtractionDriver::ReadArchive(uint8_t* Buffer, int32_t Count) {
  int32_t got = Archive()->Read(Buffer, Count);
  // An entry's data, and its encryption header, may continue on the next part.
  while (got < Count && MultiPart() && Z.OnGetNextDisk &&
         static_cast<uint32_t>(Z.FCurrentDisk) < Z.FEndCentral->ThisDiskNumber) {
    Z.SwitchToDisk(Z.FCurrentDisk + 2);
    FWork->ArchiveStream = Archive();
    got += Archive()->Read(Buffer + got, Count - got);
  }
  return got;
}

bool ExtractionDriver::FillInput(TCodecWorkArea& W) {
  if (Z.FDoProcessMessages) ZipUI().ProcessMessages();
  const int32_t n = TakeChunk(E.CompressedSize);
  const int32_t got = ReadArchive(W.InBuffer, n);
  CheckRefill(got, n);
  DecryptRead(W.InBuffer, got);
  W.InCount = static_cast<uint16_t>(got);
  W.InPos = W.InBuffer;
  return got > 0;
}

void ExtractionDriver::WriteOutput(TCodecWorkArea& W) {
  CheckOutputSize(W, E.UncompressedSize);
  Z.FRunningCRC = UpdateCRC(Z.FRunningCRC, W.OutStart, W.OutCount);
  Deliver(W.OutStart, W.OutCount);
}

void ExtractionDriver::Deliver(const uint8_t* Data, uint32_t Count) {
  ExtractionWorkArea& W = *FWork;
  // A full disk must not pass as success: the CRC is computed over the
  // buffer, not over what reached the file.
  if (FOut && (FOut->Write(Data, static_cast<int32_t>(Count)) != static_cast<int32_t>(Count) || FOut->Failed()))
    WriteFailed();
  W.BytesWritten += Count;
  if (Z.OnFilePercentDone) {
    // The event's percentage as always within 32 bits; past them, the 64-bit one.
    const bool narrow = E.UncompressedSize <= INT32_MAX && W.BytesWritten <= INT32_MAX;
    Z.OnFilePercentDone(&Z, narrow ? PercentOf(static_cast<int32_t>(E.UncompressedSize),
                                               static_cast<int32_t>(W.BytesWritten))
                                   : PercentOf64(E.UncompressedSize, W.BytesWritten));
  }
  if (Z.OnTotalPercentDone) {
    Z.FBytesDone += Count;
    Z.OnTotalPercentDone(&Z, PercentOf64(Z.FTotalBytes, Z.FBytesDone));
  }
}

void ExtractionDriver::WriteFailed() {
  FWriteFailed = true;
  const win::DWORD error = FOut->Failed() ? FOut->Error() : win::GetLastError();
  throw EStreamError(Format("Cannot write to file \"%s\". %s", FOutName.c_str(),
                            win::SysErrorMessage(error).c_str()));
}

uint8_t ExtractionDriver::DecryptHeader(const AnsiString& Password) {
  FHeaderDisk = Z.FCurrentDisk;
  FHeaderPos = Archive()->Position64();
  FHeaderSize = EncryptionHeaderSize;
  uint8_t header[EncryptionHeaderSize] = {};
  ReadArchive(header, EncryptionHeaderSize);
  E.CompressedSize -= EncryptionHeaderSize;
  return DecryptHeaderBytes(FKeys, Password, header);
}

void ExtractionDriver::RewindHeader() {
  if (Z.FCurrentDisk != FHeaderDisk) {
    Z.SwitchToDisk(FHeaderDisk + 1);
    FWork->ArchiveStream = Archive();
  }
  Archive()->Seek64(FHeaderPos, soFromBeginning);
  E.CompressedSize += FHeaderSize;
}

void ExtractionDriver::DecryptRead(uint8_t* Buffer, int32_t Count) {
  if (!E.IsEncrypted() || Count <= 0) return;
  if (E.IsAes())
    FAes.Decrypt(Buffer, static_cast<size_t>(Count));
  else
    FKeys.DecryptBuffer(Buffer, static_cast<uint32_t>(Count));
}

void ExtractionDriver::CopyStored() {
  CopyStoredEntry(*FWork, E.CompressedSize, [this](uint8_t* To, int32_t Count) {
    const int32_t got = ReadArchive(To, Count);
    DecryptRead(To, got);
    return got;
  });
}

}  // namespace kp
