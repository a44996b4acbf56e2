#pragma once
// Traditionally encrypted entries read ahead and decrypted several at a time,
// for the thread of the decode-ahead pipeline (zip/ExtractDecodeAhead.h),
// which alone owns it: no lock, no state shared with any other thread.
//
// A run is a list of encrypted entries the decoder takes one after the other.
// A ring of at most Capacity raw archive bytes holds the current entry's data
// and, once that is read to its end, the data of the entries after it, read
// in run order. When the decoder needs bytes of the current entry not yet
// decrypted, they are decrypted in one pass together with the bytes of up to
// MaxLanes - 1 later entries that are already held, so that later entries
// arrive decrypted: one entry's decryption is a chain of dependent steps, the
// chains of several entries run side by side almost for free.
//
// What it promises:
// - Read gives the current entry's data, decrypted, exactly as reading the
//   archive there and decrypting with the keys its encryption header left
//   would; fewer bytes only where the archive ends.
// - An entry enters the ring only once its local header was read and its
//   encryption header passed the check with the run's password. The first
//   entry that fails stops the reading ahead; Begin or Next reports it when it
//   becomes current. An archive that ends inside an entry stops the reading
//   ahead too; the entry after it is tried again when it becomes current.
// - Nothing carries over: Begin and Reset drop whatever the ring held.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "zip/codecs/Crypt.h"

namespace kp {

class TDecryptAhead {
 public:
  // Raw archive bytes held at most.
  static constexpr uint32_t Capacity = 4 << 20;

  // A test counts the entries decrypted, at least in part, before they were
  // current, to see that the lanes ran.
  static inline std::atomic<int> DecryptedAhead{0};

  // Reads Count archive bytes at Offset into To; fewer only where the archive
  // ends (none at a negative Offset).
  using TReadAt = std::function<uint32_t(uint8_t* To, uint32_t Count, int64_t Offset)>;
  struct TEntry {
    int64_t LocalHeaderOffset = 0;
    int64_t CompressedSize = 0;  // the encryption header's 12 bytes included
    uint8_t CheckByte = 0;       // what the encryption header's last byte must be
  };

  explicit TDecryptAhead(TReadAt ReadAt);
  ~TDecryptAhead();
  TDecryptAhead(const TDecryptAhead&) = delete;
  TDecryptAhead& operator=(const TDecryptAhead&) = delete;

  // Starts over with Run (not empty), its first entry current. False when
  // that entry's headers could not be read or its check failed.
  bool Begin(std::vector<TEntry> Run, std::string Password);
  // Moves on to the run's next entry, leaving the rest of the current one.
  // False when there is none, or its headers or its check failed.
  bool Next();
  // The current entry's next Count data bytes (after its encryption header),
  // decrypted, into To; returns how many came.
  int32_t Read(uint8_t* To, int32_t Count);
  // Drops the run and every byte held.
  void Reset();

 private:
  // An entry that entered the ring; its data lie from ring position Start.
  struct TLane {
    int64_t DataAt = 0;  // archive offset of the first data byte
    int64_t Size = 0;    // data bytes, after the encryption header
    uint64_t Start = 0;
    int64_t Held = 0;       // read into the ring
    int64_t Decrypted = 0;  // of those held
    int64_t Taken = 0;      // given out by Read
    TZipKeys Keys;          // as far as Decrypted
    bool Refused = false;   // headers unreadable or check failed: nothing held
  };
  void Admit();
  void Fill();
  void DecryptFor(int64_t Upto);
  uint8_t* At(uint64_t Position) const { return FBytes.get() + Position % Capacity; }

  TReadAt FReadAt;
  std::unique_ptr<uint8_t[]> FBytes;  // the ring, Capacity bytes once a run began
  std::deque<TLane> FLanes;           // the current entry first, then those read ahead
  std::vector<TEntry> FRun;
  size_t FAdmitted = 0;  // entries of FRun that entered the ring
  std::string FPassword;
  uint64_t FHead = 0;   // ring position after the last byte held
  bool FHalted = false;  // the reading ahead stopped at the last lane
};

}  // namespace kp
