#pragma once
// The extraction side of TVCLUnZip behind one UnZip call: the driver that
// selects and walks the entries, the per-entry step, and the input and output
// side that the decoders use (TEntryPipe). Internal to the ZIP reader.
#include <cstdint>
#include <memory>

#include "platform/BeneathWalk.h"
#include "platform/WinTypes.h"
#include "zip/codecs/Aes.h"
#include "zip/codecs/Crypt.h"
#include "zip/EntrySpans.h"
#include "zip/ExtractWork.h"
#include "zip/VCLUnZip.h"

namespace kp {

class TDecodeAhead;

class TExtractFileStream;

class ExtractionDriver : public TEntryPipe {
 public:
  explicit ExtractionDriver(TVCLUnZip& Owner);
  ~ExtractionDriver() override;
  ExtractionDriver(const ExtractionDriver&) = delete;
  ExtractionDriver& operator=(const ExtractionDriver&) = delete;

  // Extracts the selected entries of the open archive; returns the count of
  // selected entries less those skipped or failed. Exceptions end the call.
  int Run();

 private:
  // Input side: the refill behind ReadNextByte.
  bool FillInput(TCodecWorkArea& W) override;
  // Output side: FlushOutput's write, CRC and progress.
  void WriteOutput(TCodecWorkArea& W) override;

  // The per-entry step for position Index of the sorted view, in its steps:
  void ExtractEntry(int Index);
  // Positions the archive at the entry's data (by its local header) and
  // claims the entry's archive bytes.
  void LocateData(int Index);
  // Where the entry goes (D its directory, F its file), the directories made;
  // false when the entry is refused for its name or path.
  bool PrepareDestination(int Index, AnsiString& D, AnsiString& F, bool& Walked);
  // Where the entry goes: its directory D and file F (F = D for a directory
  // entry); false when either would lead outside DestDir.
  bool Destination(AnsiString& D, AnsiString& F) const;
  // Checks the password; false when the entry is skipped for it.
  bool AcceptPassword(int Index);
  // False when an existing F stays (the entry is skipped); the prompt event
  // may name another F.
  bool AllowOverwrite(int Index, AnsiString& F, bool Walked);
  // Names the entry's file made ahead F (zip/ExtractReplay.cpp); false when
  // none was made or it cannot be named so: the file is then created.
  bool LinkMadeFile(int Index, const AnsiString& F);
  // Creates F; false when the entry is refused for a link in its way.
  bool OpenOutput(int Index, const AnsiString& F, win::HANDLE& File);
  // Decodes the entry into File (none when testing) and closes it; returns
  // whether an AES entry's authentication code matched.
  bool DecodeToFile(int Index, const AnsiString& F, win::HANDLE File);
  // By the CRC (and MacOk): the end event, or the bad-CRC or bad-password
  // event with the file removed.
  void JudgeResult(int Index, const AnsiString& F, bool MacOk);
  // Decodes the entry by its method, or replays what the decode-ahead made
  // of it; returns whether an AES entry's authentication code matched.
  bool Decode(int Index);
  // zip/ExtractReplay.cpp: the decode-ahead serving entry Index, taken on or
  // started for it; null when the entry is decoded in place.
  TDecodeAhead* DecodeAheadFor(int Index);
  // Where the decode-ahead makes files ahead; null when it cannot.
  const win::TUnnamedFiles* UnnamedFiles();
  // Writes the entry's output as the decode-ahead made it, as Decode would
  // have: the same pieces, boxes, events and errors, and the window kept.
  // Returns what the thread found of an AES entry's authentication code.
  bool Replay(TDecodeAhead& Ahead);
  // Output the size check passed: to the file, with progress.
  void Deliver(const uint8_t* Data, uint32_t Count);
  void Skipping(TSkipReason Reason, int Index);
  // Skips the entry with srFileOpenError and SkipMessage naming it and Why.
  void Refuse(int Index, const AnsiString& Why);

  // Reads Count archive bytes, continuing onto the following parts of a
  // split set; returns the bytes read (fewer only at the end of the last part).
  int32_t ReadArchive(uint8_t* Buffer, int32_t Count);
  // Reads and decrypts the 12-byte encryption header; returns its last byte.
  uint8_t DecryptHeader(const AnsiString& Password);
  // Back to the start of the encryption header, for another password.
  void RewindHeader();
  // WinZip AES (zip/ExtractAes.cpp): reads the salt and the password
  // verifier and starts FAes; false when Password does not fit.
  bool StartAes(const AnsiString& Password);
  // After the decoder: the encrypted bytes it left are taken into the
  // authentication code, then the stored code is read and compared.
  bool FinishAes();
  // Decrypts Count bytes just read from the archive for the entry.
  void DecryptRead(uint8_t* Buffer, int32_t Count);
  // Method 0.
  void CopyStored();
  // Raises EStreamError naming the output file and the system's reason.
  [[noreturn]] void WriteFailed();
  // The walk below DestDir that this call's files are made through.
  win::TBeneathWalk& Walk();

  TLFNFileStream* Archive() const { return Z.FArchiveStream.get(); }
  bool MultiPart() const { return Z.FEndCentral->ThisDiskNumber > 0; }

  TVCLUnZip& Z;
  TZipHeaderInfo& E;  // the component's work copy of the entry being extracted
  std::unique_ptr<ExtractionWorkArea> FWork;
  std::unique_ptr<TExtractFileStream> FOut;
  // Directories stay open from one entry to the next, for this call only: a
  // directory removed and made again between two calls is opened anew.
  std::unique_ptr<win::TBeneathWalk> FWalk;
  AnsiString FOutName;
  TZipKeys FKeys;
  TEntrySpans FSpans;  // the archive bytes of the entries extracted so far
  TAesDecryptor FAes;
  // The directory the files made ahead are made in, opened at the first
  // plan; kept until the decode-ahead has ended. Off once one could not be
  // named for lying on another file system.
  win::TUnnamedFiles FUnnamed;
  bool FUnnamedTried = false;
  bool FUnnamedOff = false;
  // Reads, decrypts and decodes the entries to come on a further thread
  // (zip/ExtractDecodeAhead.h). Stopped when the driver ends.
  std::unique_ptr<TDecodeAhead> FDecodeAhead;
  // Where the encryption header starts, for a retry with another password.
  int32_t FHeaderDisk = 0;
  int64_t FHeaderPos = 0;
  int32_t FHeaderSize = 0;  // bytes of the encryption header before the data (and MAC after it)
  int FResult = 0;
  bool FRetry = false;
  // The bad-password event was fired for the entry: it is decoded in place.
  bool FPasswordAsked = false;
  bool FWriteFailed = false;
};

}  // namespace kp
