// The entry step's side of decoding ahead (zip/ExtractDecodeAhead.h): which
// entries are planned, when a plan is taken on or given up, and the replay of
// an entry's output in the decoder's own pieces, laid into the window as
// zip/codecs/Inflate.h says inflate lays it.
#include <algorithm>
#include <cstring>
#include <exception>

#include "platform/BeneathWalk.h"
#include "zip/codecs/Crc32.h"
#include "zip/ExtractDecodeAhead.h"
#include "zip/EntryCounting.h"
#include "zip/ExtractDriver.h"
#include "zip/ZipUI.h"
#include "zip/kpZipObj.h"

namespace kp {

namespace {

TDecodeAhead::TPlanned Planned(int Index, const TZipHeaderInfo& Entry) {
  TDecodeAhead::TPlanned planned;
  planned.Index = Index;
  planned.LocalHeaderOffset = Entry.LocalHeaderOffset;
  planned.CompressedSize = Entry.CompressedSize;
  planned.UncompressedSize = Entry.UncompressedSize;
  planned.Method = Entry.DataMethod();
  planned.Crc = Entry.CRC32;
  planned.Info = FileInfoOf(Entry);
  if (Entry.IsAes()) {
    planned.Encryption = TDecodeAhead::TEncryption::Aes;
    planned.AesStrength = Entry.AesStrength;
  } else if (Entry.IsEncrypted()) {
    planned.Encryption = TDecodeAhead::TEncryption::Traditional;
    planned.CheckByte = PasswordCheckByte(Entry);
  }
  return planned;
}

// A lone entry smaller than this is decoded in place: handing it over would
// cost more than decoding it.
constexpr int64_t LoneEntryMinimum = int64_t{64} << 10;

}  // namespace

TDecodeAhead* ExtractionDriver::DecodeAheadFor(int Index) {
  // The directory's entry: E's compressed size no longer counts the
  // encryption header the password check read.
  const TDecodeAhead::TPlanned wanted = Planned(Index, *Z.FSortedView->Entry(Index));
  if (FDecodeAhead && FDecodeAhead->Take(wanted, Z.FPassword)) return FDecodeAhead.get();
  // Whatever the thread made beyond this point started from another window
  // than the one this entry leaves.
  if (FDecodeAhead) FDecodeAhead->Stop();
  // A split set switches parts under the read; an entry the bad-password
  // event was fired for stays with the driver that fired it.
  if (MultiPart() || FPasswordAsked || !TDecodeAhead::Decodes(wanted.Method) || !TDecodeAhead::Worth(wanted) ||
      !TDecodeAhead::Enabled)
    return nullptr;

  // The selected files that follow, as the driver will visit them, up to the
  // first the thread cannot decode (directory entries decode nothing).
  std::vector<TDecodeAhead::TPlanned> plan{wanted};
  const TSortedZip& view = *Z.FSortedView;
  for (int i = Index + 1; i < view.ItemCount() && plan.size() < TDecodeAhead::MaxPlanned; ++i) {
    const TZipHeaderInfo& entry = *view.Entry(i);
    if ((!Z.FDoAll && !entry.Selected) || entry.FileName().empty()) continue;
    if (!TDecodeAhead::Decodes(entry.DataMethod())) break;
    TDecodeAhead::TPlanned next = Planned(i, entry);
    if (!TDecodeAhead::Worth(next)) break;
    plan.push_back(next);
  }
  if (plan.size() < 2 && E.UncompressedSize < LoneEntryMinimum) return nullptr;

  if (!FDecodeAhead) FDecodeAhead = std::make_unique<TDecodeAhead>();
  // Files are made ahead where something is written, and not on one
  // processor, where the thread would only take turns with the caller.
  TDecodeAhead::TFileMaking making;
  if (!Z.FTestOnly && !TDecodeAhead::OneProcessor && TDecodeAhead::MakeFiles != TDecodeAhead::TMakeFiles::Never &&
      UnnamedFiles())
    making = {&FUnnamed, Z.FRetainAttributes};
  if (!FDecodeAhead->Start(Archive()->FileHandle(), std::move(plan), FWork->Window, Z.FPassword, making))
    return nullptr;
  if (FDecodeAhead->Take(wanted, Z.FPassword)) return FDecodeAhead.get();
  FDecodeAhead->Stop();
  return nullptr;
}

const win::TUnnamedFiles* ExtractionDriver::UnnamedFiles() {
  if (!FUnnamedTried) {
    FUnnamedTried = true;
    FUnnamed.Open(Z.FDestDir);
  }
  return FUnnamed.IsOpen() && !FUnnamedOff ? &FUnnamed : nullptr;
}

bool ExtractionDriver::LinkMadeFile(int Index, const AnsiString& F) {
  if (!FDecodeAhead || !FDecodeAhead->Active() || FPasswordAsked || FUnnamedOff) return false;
  const win::HANDLE made =
      FDecodeAhead->MadeFile(Planned(Index, *Z.FSortedView->Entry(Index)), Z.FPassword, Z.FRetainAttributes);
  if (made == win::INVALID_HANDLE_VALUE) return false;
  if (Walk().LinkFile(F, made)) {
    ++TDecodeAhead::FilesNamed;
    return true;
  }
  // The others are the path's own (a name taken, a link in the way); a
  // file system other than the destination's, where the files are made,
  // would refuse each of them: no more are made.
  if (win::GetLastError() == win::ERROR_NOT_SAME_DEVICE) FUnnamedOff = true;
  return false;
}

bool ExtractionDriver::Replay(TDecodeAhead& Ahead) {
  ++TDecodeAhead::Replayed;
  ExtractionWorkArea& W = *FWork;
  // A decoded entry leaves its last window's worth of output in the window,
  // each byte where it was made; the next entry may reach back into it.
  const bool windowed = E.DataMethod() != 0;
  const int64_t windowSize = E.DataMethod() == 9 ? 65536 : 32768;
  const int64_t tail = E.UncompressedSize - windowSize;
  const bool checksCrc = TDecodeAhead::CallerChecksCrc(E.UncompressedSize);
  for (;;) {
    const TDecodeAhead::TRecord& r = Ahead.Next();
    if (Z.FDoProcessMessages)
      for (unsigned k = 0; k < r.Fills; ++k) ZipUI().ProcessMessages();
    switch (r.Kind) {
      case TDecodeAhead::TKind::Piece:
        if (windowed && W.BytesWritten + r.Size > tail) {
          for (int64_t at = std::max<int64_t>(0, tail - W.BytesWritten); at < r.Size;) {
            const int64_t pos = (W.BytesWritten + at) % windowSize;
            const int64_t n = std::min<int64_t>(r.Size - at, windowSize - pos);
            std::memcpy(W.Window + pos, r.Data + at, static_cast<size_t>(n));
            at += n;
          }
        }
        if (checksCrc) Z.FRunningCRC = UpdateCRC(Z.FRunningCRC, r.Data, r.Size);
        Deliver(r.Data, r.Size);
        break;
      case TDecodeAhead::TKind::Box:
        ZipUI().MessageBox(r.Text, r.Caption, r.Flags);
        break;
      case TDecodeAhead::TKind::End:
        E.CompressedSize = r.CompressedLeft;
        if (!checksCrc) Z.FRunningCRC = r.Crc;
        if (r.End == TDecodeAhead::TEnd::Window) {
          std::memcpy(W.Window, Ahead.Window(), ExtractionWorkArea::WindowSize);
          const bool macOk = r.MacOk;
          Ahead.Stop();
          return macOk;
        }
        if (r.End == TDecodeAhead::TEnd::Raise) {
          const std::exception_ptr error = r.Error;
          Ahead.Stop();
          std::rethrow_exception(error);
        }
        return r.MacOk;
    }
  }
}

}  // namespace kp
