#include "zip/ExtractDecodeAhead.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <system_error>
#include <thread>

#include "platform/BeneathWalk.h"
#include "platform/Handles.h"
#include "platform/System.h"
#include "platform/ThreadAnnotations.h"
#include "zip/DecryptAhead.h"
#include "zip/EntryCounting.h"
#include "zip/ZipUI.h"
#include "zip/codecs/Aes.h"
#include "zip/codecs/Crc32.h"
#include "zip/codecs/Crypt.h"
#include "zip/codecs/Inflate.h"
#include "zip/codecs/WorkArea.h"
#include "zip/kpZipObj.h"

namespace kp {

namespace {

// Archive bytes read at a time: the local headers and data of several small
// entries in one call.
constexpr uint32_t ReadSize = 128 << 10;
// Pieces (of up to ChunkSize bytes) and records the thread may run ahead.
constexpr uint64_t Slots = 64;
constexpr uint64_t Records = 256;
// Each side, once it has to wait, sleeps until there is a batch to do: a
// thread woken for every record would spend more on waking than on work.
constexpr uint64_t CallerBatch = 8;  // pieces ready, or any other record
// Entries the thread must be ahead of the caller by (their End records not
// yet replayed) to make the next one's file itself: with fewer, the caller
// would soon wait for the thread; the thread, slowed by making files, falls
// back to this and the two stay busy alike (4 or 8 measured slower). Beyond
// AheadEntriesMost it makes none, so that no more files than that are held
// open at a time.
constexpr uint64_t AheadEntries = 16;
constexpr uint64_t AheadEntriesMost = 48;
// A file made ahead: its pieces, a box and its End record fit the rings
// while the caller waits for them.
static_assert(TDecodeAhead::MadeFileMost / TCodecWorkArea::ChunkSize + 1 <= Slots / 2);
static_assert(TDecodeAhead::MadeFileMost / TCodecWorkArea::ChunkSize + 3 <= Records / 2);

// Unwinds the decoder when the caller abandons the plan.
struct TStopped {};

}  // namespace

// Runs the pipeline's thread. The hand-over: the thread fills a record (and
// a piece's slot) and then publishes it by counting FProduced up; the caller
// reads records below FProduced and gives each back by counting FConsumed up.
// Neither touches a record or slot the count says is the other's, so the
// records and slots themselves need no lock; the counts do. Between plans
// (FIdle) the caller alone sets what the thread starts from.
class TDecodeAhead::TWorker : private TEntryPipe, private TZipUI {
 public:
  TWorker()
      : FWork(std::make_unique<TCodecWorkArea>()),
        FRing([this](uint8_t* To, uint32_t Count, int64_t Offset) { return ReadAt(To, Count, Offset); }) {
    FWork->Pipe = this;
  }
  ~TWorker() override {
    Stop();
    if (!FThread.joinable()) return;
    {
      win::TLock lock(FLock);
      FQuit = true;
    }
    FToThread.notify_one();
    FThread.join();
  }

  bool Start(int Handle, std::vector<TPlanned> Plan, const uint8_t* Window, const std::string& Password,
             TFileMaking Making);
  bool Take(const TPlanned& Entry, const std::string& Password);
  win::HANDLE MadeFile(const TPlanned& Entry, const std::string& Password, bool RetainAttributes);
  const TRecord& Next();
  void Stop();

  bool FActive = false;
  std::unique_ptr<TCodecWorkArea> FWork;  // the thread's, while a plan runs

 private:
  // The thread's side.
  void Run();
  bool DecodeEntry(size_t At);
  // Whether the file of the entry at plan position At is to be made ahead.
  bool MakesFile(size_t At) EXCLUDES(FLock);
  // Finds the entry's data and checks its encryption header; false when
  // either is not there or the plan's password does not fit.
  bool StartEntryData(size_t At);
  bool StartAes(const TPlanned& Entry);
  int32_t ReadRaw(uint8_t* Buffer, int32_t Count);
  // Reads Count of the entry's bytes into Buffer and decrypts them.
  int32_t ReadData(uint8_t* Buffer, int32_t Count);
  bool FillInput(TCodecWorkArea& W) override;
  void WriteOutput(TCodecWorkArea& W) override;
  // The decoder's boxes are shown by the caller where it replays them.
  int MessageBox(const AnsiString& Text, const AnsiString& Caption, unsigned Flags) override;
  void ProcessMessages() override {}
  uint32_t ReadAt(uint8_t* Buffer, uint32_t Count, int64_t Offset);
  // Publishes R, its data (a piece's) already in the slot NextSlot gave.
  void Publish(TRecord&& R) EXCLUDES(FLock);
  // The slot the next piece is to be made in, once the caller has left it.
  uint8_t* NextSlot() EXCLUDES(FLock);
  enum class TWait : uint8_t { None, Records, Slots };
  // Once Ring is full, waits until half of it is free again (the caller
  // then has a batch to do); raises TStopped when the plan is abandoned.
  void WaitForRoom(win::TLock& Lock, TWait Ring) REQUIRES(FLock);
  uint64_t Used(TWait Ring) const REQUIRES(FLock) {
    return Ring == TWait::Slots ? FPiecesProduced - FPiecesConsumed : FProduced - FConsumed;
  }
  static uint64_t Size(TWait Ring) { return Ring == TWait::Slots ? Slots : Records; }

  // The caller's side: done with the record handed out last.
  void ReleaseHeld() REQUIRES(FLock);
  // Waits until record At is published or the thread is done.
  void WaitForRecord(win::TLock& Lock, uint64_t At) REQUIRES(FLock);

  // The thread's own.
  std::unique_ptr<uint8_t[]> FRead;  // archive bytes from FReadAt
  int64_t FReadAt = 0;
  uint32_t FReadCount = 0;
  const TPlanned* FEntry = nullptr;
  int64_t FDataAt = 0;  // where the entry's next compressed byte lies
  int64_t FCompressedLeft = 0;
  uint32_t FCrc = 0;
  unsigned FFills = 0;
  uint64_t FPublished = 0;
  TAesDecryptor FAes;
  // Traditionally encrypted entries: a run of them, in plan order, read
  // ahead and decrypted several at a time; the run holds plan entries
  // [FRunAt, FRunEnd), FRunAt the one decoded.
  TDecryptAhead FRing;
  size_t FRunAt = 0, FRunEnd = 0;
  TMadeFile FMade;          // the entry's file, while it is being made
  bool FBoxed = false;      // the entry showed a box
  bool FMakingOff = false;  // no file could be made in this plan

  // Set by the caller while the thread is idle, then the thread's.
  std::unique_ptr<uint8_t[]> FSlots;  // Slots pieces of ChunkSize bytes
  TRecord FRecords[Records];          // record J in FRecords[J % Records]
  std::vector<TPlanned> FPlan;
  std::string FPassword;
  TFileMaking FMaking;
  win::TReadAtHandle FArchive;

  // The caller's own.
  size_t FTaken = 0;        // planned entries taken
  uint64_t FReadNext = 0;   // the next record to hand out
  bool FHeld = false;       // FRecords[FReadNext - 1] is handed out
  TRecord FFailed;          // handed out when the thread failed between entries
  uint64_t FPiecesRead = 0;

  // Shared.
  win::TMutex FLock;
  std::condition_variable FToCaller;  // a record; the thread idle again
  std::condition_variable FToThread;  // room; a plan; stop; quit
  uint64_t FPlanNumber GUARDED_BY(FLock) = 0;
  uint64_t FProduced GUARDED_BY(FLock) = 0;  // records published of the plan
  uint64_t FConsumed GUARDED_BY(FLock) = 0;  // records the caller is done with
  uint64_t FPiecesProduced GUARDED_BY(FLock) = 0;
  uint64_t FPiecesConsumed GUARDED_BY(FLock) = 0;
  uint64_t FEndsProduced GUARDED_BY(FLock) = 0;  // entries ended by the thread
  uint64_t FEndsConsumed GUARDED_BY(FLock) = 0;  // of them, replayed
  size_t FMakingAt GUARDED_BY(FLock) = 0;  // 1 + the plan position of the last entry whose file the thread makes
  TWait FThreadWaits GUARDED_BY(FLock) = TWait::None;  // the ring the thread waits for room in
  bool FCallerWaits GUARDED_BY(FLock) = false;
  uint64_t FCallerFrom GUARDED_BY(FLock) = 0;  // the caller waits for records from here
  bool FEnded GUARDED_BY(FLock) = false;  // no record follows FProduced
  std::exception_ptr FFailure GUARDED_BY(FLock);  // what ended the thread's plan outside an entry
  bool FStop GUARDED_BY(FLock) = false;
  bool FIdle GUARDED_BY(FLock) = true;
  bool FQuit GUARDED_BY(FLock) = false;
  std::thread FThread;
};

bool TDecodeAhead::TWorker::Start(int Handle, std::vector<TPlanned> Plan, const uint8_t* Window,
                                  const std::string& Password, TFileMaking Making) {
  Stop();
  if (Plan.empty() || !FArchive.Open(Handle)) return false;
  if (!FSlots) {
    FSlots = std::make_unique_for_overwrite<uint8_t[]>(Slots * TCodecWorkArea::ChunkSize);
    FRead = std::make_unique_for_overwrite<uint8_t[]>(ReadSize);
  }
  if (!FThread.joinable()) {
    try {
      FThread = std::thread(&TWorker::Run, this);
    } catch (const std::system_error&) {
      FArchive.Close();
      return false;
    }
  }
  // The thread is idle: what it works with is set before the plan's number
  // tells it to begin.
  std::memcpy(FWork->Window, Window, TCodecWorkArea::WindowSize);
  FPlan = std::move(Plan);
  FPassword = Password;
  FMaking = Making;
  FMakingOff = false;
  FReadCount = 0;
  FPublished = 0;
  FTaken = 0;
  FReadNext = 0;
  FHeld = false;
  FPiecesRead = 0;
  {
    win::TLock lock(FLock);
    FProduced = 0;
    FConsumed = 0;
    FPiecesProduced = 0;
    FPiecesConsumed = 0;
    FEndsProduced = 0;
    FEndsConsumed = 0;
    FMakingAt = 0;
    FThreadWaits = TWait::None;
    FCallerWaits = false;
    FEnded = false;
    FFailure = nullptr;
    FStop = false;
    FIdle = false;
    ++FPlanNumber;
  }
  FToThread.notify_one();
  FActive = true;
  return true;
}

void TDecodeAhead::TWorker::Stop() {
  if (!FActive) return;
  FActive = false;
  {
    win::TLock lock(FLock);
    FStop = true;
    FToThread.notify_one();
    while (!FIdle) lock.Wait(FToCaller);
  }
  FArchive.Close();
  for (TRecord& r : FRecords) r.Made.Reset();  // the files made ahead that no entry took
}

void TDecodeAhead::TWorker::ReleaseHeld() {
  if (!FHeld) return;
  FHeld = false;
  FConsumed = FReadNext;
  const TKind kind = FRecords[(FReadNext - 1) % Records].Kind;
  if (kind == TKind::Piece) FPiecesConsumed = ++FPiecesRead;
  if (kind == TKind::End) ++FEndsConsumed;
  if (FThreadWaits != TWait::None && Used(FThreadWaits) <= Size(FThreadWaits) / 2) FToThread.notify_one();
}

void TDecodeAhead::TWorker::WaitForRecord(win::TLock& Lock, uint64_t At) {
  if (FProduced > At || FEnded) return;
  FCallerWaits = true;
  FCallerFrom = At;
  while (FProduced <= At && !FEnded) Lock.Wait(FToCaller);
  FCallerWaits = false;
}

bool TDecodeAhead::TWorker::Take(const TPlanned& Entry, const std::string& Password) {
  if (!FActive || FTaken >= FPlan.size() || !(FPlan[FTaken] == Entry)) return false;
  if (Entry.Encryption != TEncryption::None && Password != FPassword) return false;
  win::TLock lock(FLock);
  ReleaseHeld();
  WaitForRecord(lock, FReadNext);
  if (FProduced == FReadNext) return false;
  const TRecord& first = FRecords[FReadNext % Records];
  if (first.Kind == TKind::End && first.End == TEnd::NotTaken) return false;
  ++FTaken;
  return true;
}

win::HANDLE TDecodeAhead::TWorker::MadeFile(const TPlanned& Entry, const std::string& Password,
                                            bool RetainAttributes) {
  if (!FActive || FTaken >= FPlan.size() || !(FPlan[FTaken] == Entry) || !FMaking.Files ||
      FMaking.RetainAttributes != RetainAttributes || !MayMakeFile(Entry))
    return win::INVALID_HANDLE_VALUE;
  if (Entry.Encryption != TEncryption::None && Password != FPassword) return win::INVALID_HANDLE_VALUE;
  // The entry's records follow those handed out; its End record holds the
  // file. They are waited for only while the thread makes it: an entry the
  // thread has not ended otherwise goes the usual way at once.
  win::TLock lock(FLock);
  ReleaseHeld();
  for (uint64_t at = FReadNext;;) {
    if (FProduced <= at) {
      if (FEnded || (MakeFiles != TMakeFiles::Always && FMakingAt != FTaken + 1)) return win::INVALID_HANDLE_VALUE;
      WaitForRecord(lock, at);
      continue;
    }
    const TRecord& r = FRecords[at++ % Records];
    if (r.Kind == TKind::End) return r.Made.Handle();
  }
}

const TDecodeAhead::TRecord& TDecodeAhead::TWorker::Next() {
  win::TLock lock(FLock);
  ReleaseHeld();
  WaitForRecord(lock, FReadNext);
  if (FProduced == FReadNext) {
    // The thread failed between entries; an entry it began always ends with
    // its End record, so this is no more than a guard.
    FFailed = TRecord{};
    FFailed.Kind = TKind::End;
    FFailed.End = TEnd::Raise;
    FFailed.Error = FFailure ? FFailure : std::make_exception_ptr(EFatalUnzipError("Decoding ahead ended early"));
    return FFailed;
  }
  FHeld = true;
  return FRecords[FReadNext++ % Records];
}

void TDecodeAhead::TWorker::Run() {
  // Boxes of the decoders on this thread are recorded, not shown.
  SetThreadZipUI(this);
  uint64_t done = 0;
  for (;;) {
    {
      win::TLock lock(FLock);
      while (!FQuit && FPlanNumber == done) lock.Wait(FToThread);
      if (FQuit) return;
      done = FPlanNumber;
    }
    std::exception_ptr failure;
    // Whatever an abandoned plan left read ahead is not this plan's.
    FRing.Reset();
    FRunEnd = 0;
    try {
      for (size_t at = 0; at < FPlan.size(); ++at)
        if (!DecodeEntry(at)) break;
    } catch (const TStopped&) {
    } catch (...) {
      failure = std::current_exception();
    }
    FMade.Reset();
    {
      win::TLock lock(FLock);
      if (failure) FFailure = failure;
      FEnded = true;
      FIdle = true;
    }
    FToCaller.notify_one();
  }
}

uint32_t TDecodeAhead::TWorker::ReadAt(uint8_t* Buffer, uint32_t Count, int64_t Offset) {
  if (Offset < 0) return 0;
  uint32_t done = 0;
  while (done < Count) {
    const int64_t at = Offset + done;
    if (at >= FReadAt && at < FReadAt + FReadCount) {
      const auto n = static_cast<uint32_t>(std::min<int64_t>(Count - done, FReadAt + FReadCount - at));
      std::memcpy(Buffer + done, FRead.get() + (at - FReadAt), n);
      done += n;
      continue;
    }
    if (Count - done >= ReadSize) {  // a large read goes straight where it is wanted
      const auto n = static_cast<uint32_t>(FArchive.ReadAt(Buffer + done, Count - done, at));
      done += n;
      if (n == 0) break;
      continue;
    }
    FReadAt = at;
    FReadCount = static_cast<uint32_t>(FArchive.ReadAt(FRead.get(), ReadSize, at));
    if (FReadCount == 0) break;
  }
  return done;
}

int32_t TDecodeAhead::TWorker::ReadRaw(uint8_t* Buffer, int32_t Count) {
  const auto got = static_cast<int32_t>(ReadAt(Buffer, static_cast<uint32_t>(Count), FDataAt));
  FDataAt += got;
  return got;
}

int32_t TDecodeAhead::TWorker::ReadData(uint8_t* Buffer, int32_t Count) {
  if (FEntry->Encryption == TEncryption::Traditional) return FRing.Read(Buffer, Count);
  const int32_t got = ReadRaw(Buffer, Count);
  if (FEntry->Encryption == TEncryption::Aes && got > 0) FAes.Decrypt(Buffer, static_cast<size_t>(got));
  return got;
}

bool TDecodeAhead::TWorker::StartEntryData(size_t At) {
  const TPlanned& entry = FPlan[At];
  if (entry.Encryption == TEncryption::Traditional) {
    // The entry is the next of the run read ahead, or it starts a new run
    // that reaches as far as the traditionally encrypted entries after it.
    bool started;
    if (At == FRunAt + 1 && At < FRunEnd) {
      started = FRing.Next();
    } else {
      std::vector<TDecryptAhead::TEntry> run;
      for (FRunEnd = At; FRunEnd < FPlan.size() && FPlan[FRunEnd].Encryption == TEncryption::Traditional; ++FRunEnd)
        run.push_back({FPlan[FRunEnd].LocalHeaderOffset, FPlan[FRunEnd].CompressedSize, FPlan[FRunEnd].CheckByte});
      started = FRing.Begin(std::move(run), FPassword);
    }
    FRunAt = At;
    FCompressedLeft -= EncryptionHeaderSize;
    return started;
  }
  uint8_t local[LocalHeaderSize];
  if (entry.LocalHeaderOffset < 0 || ReadAt(local, LocalHeaderSize, entry.LocalHeaderOffset) != LocalHeaderSize)
    return false;
  FDataAt = LocalDataOffset(entry.LocalHeaderOffset, local);
  return entry.Encryption == TEncryption::None || StartAes(entry);
}

bool TDecodeAhead::TWorker::StartAes(const TPlanned& Entry) {
  // WinZip AES: the salt and the password verifier before the data, the
  // authentication code after it.
  const int salt = TAesDecryptor::SaltSize(Entry.AesStrength);
  uint8_t header[16 + TAesDecryptor::VerifierSize];
  if (ReadRaw(header, salt + TAesDecryptor::VerifierSize) != salt + TAesDecryptor::VerifierSize) return false;
  FCompressedLeft -= salt + TAesDecryptor::VerifierSize + TAesDecryptor::MacSize;
  return FCompressedLeft >= 0 && FAes.Start(FPassword, Entry.AesStrength, header, header + salt);
}

bool TDecodeAhead::TWorker::DecodeEntry(size_t At) {
  const TPlanned& Entry = FPlan[At];
  TRecord end;
  end.Kind = TKind::End;
  FEntry = &Entry;
  FCompressedLeft = Entry.CompressedSize;
  if (!StartEntryData(At)) {
    end.End = TEnd::NotTaken;
    Publish(std::move(end));
    return false;
  }
  FCrc = 0xFFFFFFFF;
  FFills = 0;
  FBoxed = false;
  if (MakesFile(At)) {
    FMade = TMadeFile(FMaking.Files->Create());
    FMakingOff = !FMade;  // the file system makes none: not tried again in this plan
  }
  FWork->OutStart = NextSlot();  // the decoder's output goes straight to the slots
  FWork->StartEntry(FCompressedLeft, Entry.UncompressedSize);
  int result = inflateOk;
  bool bigger = false;
  try {
    switch (Entry.Method) {
      case 0: CopyStoredEntry(*FWork, FCompressedLeft, [&](uint8_t* To, int32_t N) { return ReadData(To, N); }); break;
      case 8: result = Inflate(*FWork); break;
      case 9: result = Inflate64(*FWork); break;
      default: break;
    }
    if (result == inflateNoMemory) ZipUI().MessageBox("*** inflate out of memory ***", "Error", MB_OK);
  } catch (const EBiggerThanUncompressed&) {
    bigger = true;  // as in place: the chunk that would pass the size is dropped
  } catch (const TStopped&) {
    throw;
  } catch (...) {
    end.End = TEnd::Raise;
    end.Error = std::current_exception();
  }
  if (end.End != TEnd::Raise && Entry.Encryption == TEncryption::Aes)
    end.MacOk = FinishAesEntry(FAes, FCompressedLeft, [&](uint8_t* To, int32_t N) { return ReadRaw(To, N); });
  // A stored entry leaves the window alone; a decoded one that ended cleanly
  // left its last bytes there, which the caller copies from the pieces.
  if (end.End != TEnd::Raise && Entry.Method != 0 &&
      (result != inflateOk || bigger || FWork->BytesWritten != Entry.UncompressedSize))
    end.End = TEnd::Window;
  end.Crc = FCrc;
  end.CompressedLeft = FCompressedLeft;
  const bool clean = end.End == TEnd::Clean;
  // The file is handed over only as the caller would keep it: whole, with
  // the right CRC, and nothing shown on the way.
  if (FMade && clean && result == inflateOk && !bigger && !FBoxed &&
      FWork->BytesWritten == Entry.UncompressedSize && ~FCrc == Entry.Crc) {
    ApplyFileInfo(static_cast<int>(FMade.Handle()), Entry.Info, FMaking.RetainAttributes);
    end.Made = std::move(FMade);
  }
  FMade.Reset();
  Publish(std::move(end));
  return clean;
}

bool TDecodeAhead::TWorker::FillInput(TCodecWorkArea& W) {
  ++FFills;
  const int32_t n = TakeChunk(FCompressedLeft);
  // Plain bytes already read are taken where they lie; a chunk that runs past
  // them, and any to be decrypted, are copied into the input buffer.
  int32_t got = n;
  if (FEntry->Encryption == TEncryption::None && FDataAt >= FReadAt && FDataAt + n <= FReadAt + FReadCount) {
    W.InPos = FRead.get() + (FDataAt - FReadAt);
    FDataAt += n;
  } else {
    got = ReadData(W.InBuffer, n);
    W.InPos = W.InBuffer;
  }
  CheckRefill(got, n);
  W.InCount = static_cast<uint16_t>(got);
  return got > 0;
}

void TDecodeAhead::TWorker::WriteOutput(TCodecWorkArea& W) {
  CheckOutputSize(W, FEntry->UncompressedSize);
  if (!CallerChecksCrc(FEntry->UncompressedSize)) FCrc = UpdateCRC(FCrc, W.OutStart, W.OutCount);
  W.BytesWritten += W.OutCount;
  win::DWORD written = 0;
  if (FMade && !win::WriteFile(FMade.Handle(), W.OutStart, W.OutCount, &written)) FMade.Reset();
  TRecord piece;
  piece.Data = W.OutStart;
  piece.Size = W.OutCount;
  Publish(std::move(piece));
  W.OutStart = NextSlot();
}

// Always answers OK, and the decoders rely on it: the only box they show on
// this thread (inflate out of memory) has an OK button alone, and nothing
// looks at its answer. A decoder whose box asked a question could not run
// here; the caller shows the box itself where it replays the record.
int TDecodeAhead::TWorker::MessageBox(const AnsiString& Text, const AnsiString& Caption, unsigned Flags) {
  FBoxed = true;
  TRecord box;
  box.Kind = TKind::Box;
  box.Text = Text;
  box.Caption = Caption;
  box.Flags = Flags;
  Publish(std::move(box));
  return IDOK;
}

void TDecodeAhead::TWorker::WaitForRoom(win::TLock& Lock, TWait Ring) {
  if (Used(Ring) >= Size(Ring)) {
    FThreadWaits = Ring;
    while (!FStop && Used(Ring) > Size(Ring) / 2) Lock.Wait(FToThread);
    FThreadWaits = TWait::None;
  }
  if (FStop) throw TStopped{};
}

uint8_t* TDecodeAhead::TWorker::NextSlot() {
  win::TLock lock(FLock);
  WaitForRoom(lock, TWait::Slots);
  return FSlots.get() + (FPiecesProduced % Slots) * TCodecWorkArea::ChunkSize;
}

void TDecodeAhead::TWorker::Publish(TRecord&& R) {
  R.Fills = FFills;
  FFills = 0;
  const TKind kind = R.Kind;
  const bool piece = kind == TKind::Piece;
  {
    win::TLock lock(FLock);
    WaitForRoom(lock, TWait::Records);
  }
  // The caller is done with whatever this record held before.
  FRecords[FPublished % Records] = std::move(R);
  bool wake;
  {
    win::TLock lock(FLock);
    FProduced = ++FPublished;
    if (piece) ++FPiecesProduced;
    if (kind == TKind::End) ++FEndsProduced;
    wake = FCallerWaits && (!piece || FProduced - FCallerFrom >= CallerBatch);
  }
  if (wake) FToCaller.notify_one();
}

bool TDecodeAhead::TWorker::MakesFile(size_t At) {
  if (!FMaking.Files || FMakingOff || !MayMakeFile(FPlan[At])) return false;
  const TMakeFiles mode = MakeFiles;
  if (mode == TMakeFiles::Never) return false;
  win::TLock lock(FLock);
  const uint64_t ahead = FEndsProduced - FEndsConsumed;
  if (ahead >= AheadEntriesMost || (mode == TMakeFiles::WhenAhead && ahead < AheadEntries)) return false;
  FMakingAt = At + 1;
  return true;
}

void TDecodeAhead::TMadeFile::Reset() {
  if (FHandle != win::INVALID_HANDLE_VALUE) win::CloseHandle(FHandle);
  FHandle = win::INVALID_HANDLE_VALUE;
}

std::atomic<bool> TDecodeAhead::OneProcessor{win::GetProcessAffinityCount() <= 1};

TDecodeAhead::TDecodeAhead() : F(std::make_unique<TWorker>()) {}
TDecodeAhead::~TDecodeAhead() = default;
bool TDecodeAhead::Start(int Handle, std::vector<TPlanned> Plan, const uint8_t* Window,
                         const std::string& Password, TFileMaking Making) {
  return F->Start(Handle, std::move(Plan), Window, Password, Making);
}
bool TDecodeAhead::Active() const { return F->FActive; }
bool TDecodeAhead::Take(const TPlanned& Entry, const std::string& Password) { return F->Take(Entry, Password); }
win::HANDLE TDecodeAhead::MadeFile(const TPlanned& Entry, const std::string& Password, bool RetainAttributes) {
  return F->MadeFile(Entry, Password, RetainAttributes);
}
const TDecodeAhead::TRecord& TDecodeAhead::Next() { return F->Next(); }
const uint8_t* TDecodeAhead::Window() const { return F->FWork->Window; }
void TDecodeAhead::Stop() { F->Stop(); }

}  // namespace kp
