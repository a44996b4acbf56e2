#pragma once
// The one prefetch pipeline of extraction: the entries to come are read,
// decrypted and decoded on a second thread, while the calling thread creates
// their files, writes them and fires the events. The thread decodes the
// planned entries in turn (stored, deflated, Deflate64; plain, traditionally
// encrypted or WinZip AES) with a read-at handle, a work area and a window of
// its own, starting from a copy of the caller's window, and hands over each
// entry's output in the pieces the decoder flushed, then the entry's end. The
// caller replays them exactly where it would have decoded the entry itself.
//
// What the thread decodes is right only while the caller decodes the very
// entries planned, in order: the window an entry starts with is what the
// entries before it left (zip/codecs/Inflate.h says how it is laid out). Any
// entry the caller does not take from here (one skipped, refused, decoded in
// place) ends the plan; the caller then starts a new one from its own window,
// which it keeps as the thread's is (the tail of each entry's output; the
// thread's whole window after an entry that did not end cleanly, which also
// ends the plan).
//
// Encrypted entries are checked on the thread with the plan's password, as
// the entry step checks them. The bad-password event is the caller's alone:
// an entry whose check fails on the thread ends the plan (its End record is
// NotTaken), and the caller checks it, asks and decodes it in place.
// Traditionally encrypted entries in a row are read ahead (up to 4 MiB) and
// decrypted several at a time (zip/DecryptAhead.h); what comes out is the
// same, only sooner.
//
// Files made ahead: while the thread is some entries ahead of the caller, it
// also writes a small entry's output into a file without a name
// (win::TUnnamedFiles) and sets its date, time and attributes. An entry that
// ends cleanly with its CRC hands the file over with its End record; the
// caller names it in the entry's place (TBeneathWalk::LinkFile) where it
// would have created it, after the entry's start event, and writes nothing:
// the file appears whole. The caller's side of making files, the dearest
// part of many small entries, is then shared by the two threads, while the
// events keep their order. Any other case (a name already taken, another
// file system) goes the usual way with the pieces, which are replayed as ever.
#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "platform/WinTypes.h"
#include "zip/ExtractFile.h"

namespace win {
class TUnnamedFiles;
}

namespace kp {

class TDecodeAhead {
 public:
  // On; a test turns it off to compare with decoding in place.
  static inline std::atomic<bool> Enabled{true};
  // Whether the process may run on one processor only. There the thread
  // would only take turns with the caller, and decoding in place costs less,
  // except for traditionally encrypted entries, which the thread decrypts
  // several at a time (zip/DecryptAhead.h): plans then hold those alone. The
  // tests set it, to plan alike on every machine.
  static std::atomic<bool> OneProcessor;

  // A test counts the entries replayed from the thread, to see that it ran.
  static inline std::atomic<int> Replayed{0};

  enum class TEncryption : uint8_t { None, Traditional, Aes };
  // An entry the caller expects to decode.
  struct TPlanned {
    int Index = 0;  // position in the sorted view
    int64_t LocalHeaderOffset = 0;
    int64_t CompressedSize = 0;  // as the directory says: with the encryption's header and code
    int64_t UncompressedSize = 0;
    int Method = 0;  // of the data, under any encryption
    TEncryption Encryption = TEncryption::None;
    uint8_t CheckByte = 0;    // Traditional: what the header's last byte must be
    uint8_t AesStrength = 0;  // Aes: 1, 2, 3
    uint32_t Crc = 0;         // as the directory says
    TFileInfo Info;           // for a file made ahead
    bool operator==(const TPlanned&) const = default;
  };
  // The methods the thread runs; entries of the others, and every entry of
  // a split set, are decoded in place.
  static bool Decodes(int Method) { return Method == 0 || Method == 8 || Method == 9; }
  // Whether Entry is worth decoding on the thread, beyond its method.
  static bool Worth(const TPlanned& Entry) { return !OneProcessor || Entry.Encryption == TEncryption::Traditional; }
  // Whose the CRC is: a large entry's the caller's, which waits on the
  // decoder there; a small entry's the thread's, while the caller is busy
  // making files.
  static bool CallerChecksCrc(int64_t UncompressedSize) { return UncompressedSize >= (int64_t{1} << 20); }

  // Files made ahead: while the thread is ahead (the default), always or
  // never (the tests choose).
  enum class TMakeFiles : uint8_t { WhenAhead, Always, Never };
  static inline std::atomic<TMakeFiles> MakeFiles{TMakeFiles::WhenAhead};
  // A test counts the files the caller named, to see that the way ran.
  static inline std::atomic<int> FilesNamed{0};
  // Whether Entry's file may be made ahead: not an AES entry (AE-2 has no
  // CRC to judge it by), and small enough for all its records to be in the
  // rings at once, as the caller waits for them (MadeFile).
  static bool MayMakeFile(const TPlanned& Entry) {
    return Entry.Encryption != TEncryption::Aes && Entry.UncompressedSize <= MadeFileMost;
  }
  static constexpr int64_t MadeFileMost = int64_t{256} << 10;
  // Where and how files are made ahead during a plan; no Files, none.
  struct TFileMaking {
    const win::TUnnamedFiles* Files = nullptr;
    bool RetainAttributes = false;
  };
  // A file made ahead, closed when freed or replaced.
  class TMadeFile {
   public:
    TMadeFile() = default;
    explicit TMadeFile(win::HANDLE Handle) : FHandle(Handle) {}
    ~TMadeFile() { Reset(); }
    TMadeFile(TMadeFile&& Other) noexcept : FHandle(Other.FHandle) { Other.FHandle = win::INVALID_HANDLE_VALUE; }
    TMadeFile& operator=(TMadeFile&& Other) noexcept {
      if (this != &Other) {
        Reset();
        FHandle = Other.FHandle;
        Other.FHandle = win::INVALID_HANDLE_VALUE;
      }
      return *this;
    }
    win::HANDLE Handle() const { return FHandle; }
    explicit operator bool() const { return FHandle != win::INVALID_HANDLE_VALUE; }
    void Reset();

   private:
    win::HANDLE FHandle = win::INVALID_HANDLE_VALUE;
  };

  // What the caller replays for an entry, in order.
  enum class TKind : uint8_t {
    Piece,  // Data[0 .. Size): what the decoder flushed
    Box,    // a message box the decoder showed (Text, Caption, Flags)
    End,    // the entry is over, as End says
  };
  enum class TEnd : uint8_t {
    Clean,       // the window holds the output's last bytes, each where it was made
    Window,      // the window is the thread's (Window()); the plan ends here
    Raise,       // the decoder raised Error; the plan ends here
    NotTaken,    // its headers could not be read or its password check failed:
                 // nothing decoded (Take refuses it), the plan ends
  };
  struct TRecord {
    TKind Kind = TKind::Piece;
    TEnd End = TEnd::Clean;
    unsigned Fills = 0;  // input refills before it, each a chance to handle messages
    const uint8_t* Data = nullptr;
    uint32_t Size = 0;
    uint32_t Crc = 0;            // End: the running CRC-32, not yet inverted (unless CallerChecksCrc)
    int64_t CompressedLeft = 0;  // End: the entry's compressed bytes not read
    bool MacOk = true;           // End of an AES entry: its authentication code matched
    std::string Text, Caption;   // Box
    unsigned Flags = 0;          // Box
    std::exception_ptr Error;    // Raise
    TMadeFile Made;              // End: the entry's file made ahead, if it was
  };
  // Entries planned at a time, at most.
  static constexpr size_t MaxPlanned = 256;

  TDecodeAhead();
  // Abandons the plan and ends the thread.
  ~TDecodeAhead();
  TDecodeAhead(const TDecodeAhead&) = delete;
  TDecodeAhead& operator=(const TDecodeAhead&) = delete;

  // Starts decoding Plan's entries of the open archive Handle, the first
  // finding Window (64 KiB) as it is now; encrypted ones with Password; files
  // made ahead as Making says. False when no handle or thread could be had:
  // the caller decodes in place.
  bool Start(int Handle, std::vector<TPlanned> Plan, const uint8_t* Window, const std::string& Password,
             TFileMaking Making);
  bool Active() const;
  // Moves on to Entry when it is the next planned one, the thread found it
  // and, when it is encrypted, the caller's Password is the plan's; false
  // otherwise, with nothing taken (the caller then stops the plan).
  bool Take(const TPlanned& Entry, const std::string& Password);
  // The file made ahead for Entry, when Take would take it, it may be made
  // (MayMakeFile) and its attributes were set as RetainAttributes says;
  // waits for the thread to end the entry. INVALID_HANDLE_VALUE when none
  // was made. Nothing is taken; the file stays the record's.
  win::HANDLE MadeFile(const TPlanned& Entry, const std::string& Password, bool RetainAttributes);
  // The next record of the entry taken, waiting for it; it stays valid until
  // the next call. After the End record the entry is done.
  const TRecord& Next();
  // The thread's window, after an End record of kind Window.
  const uint8_t* Window() const;
  // Abandons the plan; the thread waits for the next one.
  void Stop();

 private:
  class TWorker;
  std::unique_ptr<TWorker> F;
};

}  // namespace kp
