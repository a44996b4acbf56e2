#include "zip/ExtractDecodeAhead.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "zip/Crc32.h"
#include "zip/ExtractWork.h"
#include "zip/Inflate.h"
#include "zip/ZipUI.h"
#include "zip/kpZipObj.h"

namespace kp {

namespace {

constexpr int LocalHeaderBytes = 30;
// Archive bytes read at a time: the local headers and data of several small
// entries in one call.
constexpr uint32_t ReadSize = 128 << 10;
// Pieces (of up to ChunkSize bytes) and records the thread may run ahead.
constexpr uint64_t Slots = 64;
constexpr uint64_t Records = 256;
// Each side, once it has to wait, sleeps until there is a batch to do: a
// thread woken for every record would spend more on waking than on work.
constexpr uint64_t CallerBatch = 8;  // pieces ready, or any other record

// Unwinds the decoder when the caller abandons the plan.
struct TStopped {};

}  // namespace

class TDecodeAhead::TWorker : private TEntryPipe, private TZipUI {
 public:
  TWorker() : FWork(std::make_unique<ExtractionWorkArea>()) { FWork->Pipe = this; }
  ~TWorker() override {
    Stop();
    if (!FThread.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(FLock);
      FQuit = true;
    }
    FToThread.notify_one();
    FThread.join();
  }

  bool Start(int Handle, std::vector<TPlanned> Plan, const uint8_t* Window);
  bool Take(const TPlanned& Entry);
  const TRecord& Next();
  void Stop();

  bool FActive = false;
  std::unique_ptr<ExtractionWorkArea> FWork;  // the thread's, while a plan runs

 private:
  // The thread's side.
  void Run();
  bool DecodeEntry(const TPlanned& Entry);
  void CopyStored();
  bool FillInput(ExtractionWorkArea& W) override;
  void WriteOutput(ExtractionWorkArea& W) override;
  // The decoder's boxes are shown by the caller where it replays them.
  int MessageBox(const AnsiString& Text, const AnsiString& Caption, unsigned Flags) override;
  void ProcessMessages() override {}
  uint32_t ReadAt(uint8_t* Buffer, uint32_t Count, int64_t Offset);
  // Publishes R, its data (a piece's) already in the slot NextSlot gave.
  void Publish(TRecord&& R);
  // The slot the next piece is to be made in, once the caller has left it.
  uint8_t* NextSlot();
  enum class TWait : uint8_t { None, Records, Slots };
  // Once Ring is full, waits until half of it is free again (the caller
  // then has a batch to do); raises TStopped when the plan is abandoned.
  void WaitForRoom(std::unique_lock<std::mutex>& Lock, TWait Ring);
  uint64_t Used(TWait Ring) const {
    return Ring == TWait::Slots ? FPiecesProduced - FPiecesConsumed : FProduced - FConsumed;
  }
  static uint64_t Size(TWait Ring) { return Ring == TWait::Slots ? Slots : Records; }

  // The caller's side: done with the record handed out last.
  void ReleaseHeld(std::unique_lock<std::mutex>& Lock);
  void WaitForRecord(std::unique_lock<std::mutex>& Lock);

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

  // Written by one side while the other cannot look (see FProduced/FConsumed).
  std::unique_ptr<uint8_t[]> FSlots;  // Slots pieces of ChunkSize bytes
  TRecord FRecords[Records];          // record J in FRecords[J % Records]
  std::vector<TPlanned> FPlan;        // set while the thread is idle
  int FHandle = -1;

  // The caller's own.
  size_t FTaken = 0;        // planned entries taken
  uint64_t FReadNext = 0;   // the next record to hand out
  bool FHeld = false;       // FRecords[FReadNext - 1] is handed out
  TRecord FFailed;          // handed out when the thread failed between entries
  uint64_t FPiecesRead = 0;

  // Shared, under FLock.
  std::mutex FLock;
  std::condition_variable FToCaller;  // a record; the thread idle again
  std::condition_variable FToThread;  // room; a plan; stop; quit
  uint64_t FPlanNumber = 0;
  uint64_t FProduced = 0;  // records published of the plan
  uint64_t FConsumed = 0;  // records the caller is done with
  uint64_t FPiecesProduced = 0;
  uint64_t FPiecesConsumed = 0;
  TWait FThreadWaits = TWait::None;  // the ring the thread waits for room in
  bool FCallerWaits = false;
  uint64_t FCallerFrom = 0;  // the caller waits for records from here
  bool FEnded = false;  // no record follows FProduced
  std::exception_ptr FFailure;  // what ended the thread's plan outside an entry
  bool FStop = false;
  bool FIdle = true;
  bool FQuit = false;
  std::thread FThread;
};

bool TDecodeAhead::TWorker::Start(int Handle, std::vector<TPlanned> Plan, const uint8_t* Window) {
  Stop();
  if (Plan.empty()) return false;
  const int handle = ::fcntl(Handle, F_DUPFD_CLOEXEC, 0);
  if (handle < 0) return false;
  if (!FSlots) {
    FSlots = std::make_unique_for_overwrite<uint8_t[]>(Slots * ExtractionWorkArea::ChunkSize);
    FRead = std::make_unique_for_overwrite<uint8_t[]>(ReadSize);
  }
  if (!FThread.joinable()) {
    try {
      FThread = std::thread(&TWorker::Run, this);
    } catch (const std::system_error&) {
      ::close(handle);
      return false;
    }
  }
  // The thread is idle: what it works with is set before the plan's number
  // tells it to begin.
  std::memcpy(FWork->Window, Window, ExtractionWorkArea::WindowSize);
  FPlan = std::move(Plan);
  FHandle = handle;
  FReadCount = 0;
  FPublished = 0;
  FTaken = 0;
  FReadNext = 0;
  FHeld = false;
  FPiecesRead = 0;
  {
    std::lock_guard<std::mutex> lock(FLock);
    FProduced = 0;
    FConsumed = 0;
    FPiecesProduced = 0;
    FPiecesConsumed = 0;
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
    std::unique_lock<std::mutex> lock(FLock);
    FStop = true;
    FToThread.notify_one();
    FToCaller.wait(lock, [&] { return FIdle; });
  }
  ::close(FHandle);
  FHandle = -1;
}

void TDecodeAhead::TWorker::ReleaseHeld(std::unique_lock<std::mutex>&) {
  if (!FHeld) return;
  FHeld = false;
  FConsumed = FReadNext;
  if (FRecords[(FReadNext - 1) % Records].Kind == TKind::Piece) FPiecesConsumed = ++FPiecesRead;
  if (FThreadWaits != TWait::None && Used(FThreadWaits) <= Size(FThreadWaits) / 2) FToThread.notify_one();
}

void TDecodeAhead::TWorker::WaitForRecord(std::unique_lock<std::mutex>& Lock) {
  if (FProduced > FReadNext || FEnded) return;
  FCallerWaits = true;
  FCallerFrom = FReadNext;
  FToCaller.wait(Lock, [&] { return FProduced > FReadNext || FEnded; });
  FCallerWaits = false;
}

bool TDecodeAhead::TWorker::Take(const TPlanned& Entry) {
  if (!FActive || FTaken >= FPlan.size() || !(FPlan[FTaken] == Entry)) return false;
  std::unique_lock<std::mutex> lock(FLock);
  ReleaseHeld(lock);
  WaitForRecord(lock);
  if (FProduced == FReadNext) return false;
  const TRecord& first = FRecords[FReadNext % Records];
  if (first.Kind == TKind::End && first.End == TEnd::NotLocated) return false;
  ++FTaken;
  return true;
}

const TDecodeAhead::TRecord& TDecodeAhead::TWorker::Next() {
  std::unique_lock<std::mutex> lock(FLock);
  ReleaseHeld(lock);
  WaitForRecord(lock);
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
      std::unique_lock<std::mutex> lock(FLock);
      FToThread.wait(lock, [&] { return FQuit || FPlanNumber != done; });
      if (FQuit) return;
      done = FPlanNumber;
    }
    try {
      for (const TPlanned& entry : FPlan)
        if (!DecodeEntry(entry)) break;
    } catch (const TStopped&) {
    } catch (...) {
      std::lock_guard<std::mutex> lock(FLock);
      FFailure = std::current_exception();
    }
    {
      std::lock_guard<std::mutex> lock(FLock);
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
    // Stops at the end of the file or on an error, as the archive stream's read.
    FReadAt = at;
    FReadCount = 0;
    while (FReadCount < ReadSize) {
      const ssize_t n = ::pread(FHandle, FRead.get() + FReadCount, ReadSize - FReadCount, at + FReadCount);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      FReadCount += static_cast<uint32_t>(n);
    }
    if (FReadCount == 0) break;
  }
  return done;
}

bool TDecodeAhead::TWorker::DecodeEntry(const TPlanned& Entry) {
  TRecord end;
  end.Kind = TKind::End;
  // Where the data starts, by the local header's own name and extra lengths,
  // as the entry step finds it.
  uint8_t local[LocalHeaderBytes];
  if (Entry.LocalHeaderOffset < 0 || ReadAt(local, LocalHeaderBytes, Entry.LocalHeaderOffset) != LocalHeaderBytes) {
    end.End = TEnd::NotLocated;
    Publish(std::move(end));
    return false;
  }
  FEntry = &Entry;
  FDataAt = Entry.LocalHeaderOffset + LocalHeaderBytes + (local[26] | local[27] << 8) + (local[28] | local[29] << 8);
  FCompressedLeft = Entry.CompressedSize;
  FCrc = 0xFFFFFFFF;
  FFills = 0;
  FWork->OutStart = NextSlot();  // the decoder's output goes straight to the slots
  FWork->StartEntry(Entry.CompressedSize, Entry.UncompressedSize);
  int result = inflateOk;
  bool bigger = false;
  try {
    switch (Entry.Method) {
      case 0: CopyStored(); break;
      case 8: result = Inflate(*FWork); break;
      case 9: result = Inflate64(*FWork); break;
      default: break;
    }
  } catch (const EBiggerThanUncompressed&) {
    bigger = true;  // as in place: the chunk that would pass the size is dropped
  } catch (const TStopped&) {
    throw;
  } catch (...) {
    end.End = TEnd::Raise;
    end.Error = std::current_exception();
  }
  // A stored entry leaves the window alone; a decoded one that ended cleanly
  // left its last bytes there, which the caller copies from the pieces.
  if (end.End != TEnd::Raise && Entry.Method != 0 &&
      (result != inflateOk || bigger || FWork->BytesWritten != Entry.UncompressedSize))
    end.End = TEnd::Window;
  end.Crc = FCrc;
  end.CompressedLeft = FCompressedLeft;
  const bool clean = end.End == TEnd::Clean;
  Publish(std::move(end));
  return clean;
}

// As the entry step's stored copy: chunks straight from the archive; an
// archive that ends early ends the entry with what came.
void TDecodeAhead::TWorker::CopyStored() {
  ExtractionWorkArea& W = *FWork;
  auto chunk = [&] { return static_cast<uint32_t>(std::min<int64_t>(FCompressedLeft, ExtractionWorkArea::ChunkSize)); };
  for (uint32_t n = chunk(); FCompressedLeft > 0; n = chunk()) {
    const uint32_t got = ReadAt(W.OutStart, n, FDataAt);
    FDataAt += got;
    FCompressedLeft -= n;
    W.OutCount = static_cast<uint16_t>(got);
    FlushOutput(W);
    if (got < n) break;
  }
}

bool TDecodeAhead::TWorker::FillInput(ExtractionWorkArea& W) {
  ++FFills;
  const auto n = static_cast<uint32_t>(std::clamp<int64_t>(FCompressedLeft, 0, ExtractionWorkArea::ChunkSize));
  FCompressedLeft -= n;
  // Bytes already read are taken where they lie; a chunk that runs past
  // them is copied together.
  uint32_t got = n;
  if (FDataAt >= FReadAt && FDataAt + n <= FReadAt + FReadCount) {
    W.InPos = FRead.get() + (FDataAt - FReadAt);
  } else {
    got = ReadAt(W.InBuffer, n, FDataAt);
    W.InPos = W.InBuffer;
  }
  FDataAt += got;
  if (got < n) throw EFatalUnzipError("Premature end of file reached");
  W.InCount = static_cast<uint16_t>(got);
  return got > 0;
}

void TDecodeAhead::TWorker::WriteOutput(ExtractionWorkArea& W) {
  if (W.BytesWritten + W.OutCount > FEntry->UncompressedSize)
    throw EBiggerThanUncompressed("File is larger than uncompressed size!");
  if (!CallerChecksCrc(FEntry->UncompressedSize)) FCrc = UpdateCRC(FCrc, W.OutStart, W.OutCount);
  W.BytesWritten += W.OutCount;
  TRecord piece;
  piece.Data = W.OutStart;
  piece.Size = W.OutCount;
  Publish(std::move(piece));
  W.OutStart = NextSlot();
}

int TDecodeAhead::TWorker::MessageBox(const AnsiString& Text, const AnsiString& Caption, unsigned Flags) {
  TRecord box;
  box.Kind = TKind::Box;
  box.Text = Text;
  box.Caption = Caption;
  box.Flags = Flags;
  Publish(std::move(box));
  return IDOK;
}

void TDecodeAhead::TWorker::WaitForRoom(std::unique_lock<std::mutex>& Lock, TWait Ring) {
  if (Used(Ring) >= Size(Ring)) {
    FThreadWaits = Ring;
    FToThread.wait(Lock, [&] { return FStop || Used(Ring) <= Size(Ring) / 2; });
    FThreadWaits = TWait::None;
  }
  if (FStop) throw TStopped{};
}

uint8_t* TDecodeAhead::TWorker::NextSlot() {
  std::unique_lock<std::mutex> lock(FLock);
  WaitForRoom(lock, TWait::Slots);
  return FSlots.get() + (FPiecesProduced % Slots) * ExtractionWorkArea::ChunkSize;
}

void TDecodeAhead::TWorker::Publish(TRecord&& R) {
  R.Fills = FFills;
  FFills = 0;
  const bool piece = R.Kind == TKind::Piece;
  {
    std::unique_lock<std::mutex> lock(FLock);
    WaitForRoom(lock, TWait::Records);
  }
  // The caller is done with whatever this record held before.
  FRecords[FPublished % Records] = std::move(R);
  bool wake;
  {
    std::lock_guard<std::mutex> lock(FLock);
    FProduced = ++FPublished;
    if (piece) ++FPiecesProduced;
    wake = FCallerWaits && (!piece || FProduced - FCallerFrom >= CallerBatch);
  }
  if (wake) FToCaller.notify_one();
}

TDecodeAhead::TDecodeAhead() : F(std::make_unique<TWorker>()) {}
TDecodeAhead::~TDecodeAhead() = default;
bool TDecodeAhead::Start(int Handle, std::vector<TPlanned> Plan, const uint8_t* Window) {
  return F->Start(Handle, std::move(Plan), Window);
}
bool TDecodeAhead::Active() const { return F->FActive; }
bool TDecodeAhead::Take(const TPlanned& Entry) { return F->Take(Entry); }
const TDecodeAhead::TRecord& TDecodeAhead::Next() { return F->Next(); }
const uint8_t* TDecodeAhead::Window() const { return F->FWork->Window; }
void TDecodeAhead::Stop() { F->Stop(); }

}  // namespace kp
