#include "zip/DecryptAhead.h"

#include <algorithm>
#include <cstring>

#include "zip/EntryCounting.h"

namespace kp {

TDecryptAhead::TDecryptAhead(TReadAt ReadAt) : FReadAt(std::move(ReadAt)) {}
TDecryptAhead::~TDecryptAhead() = default;

void TDecryptAhead::Reset() {
  FLanes.clear();
  FRun.clear();
  FAdmitted = 0;
  FHead = 0;
  FHalted = false;
}

bool TDecryptAhead::Begin(std::vector<TEntry> Run, std::string Password) {
  Reset();
  if (Run.empty()) return false;
  if (!FBytes) FBytes = std::make_unique_for_overwrite<uint8_t[]>(Capacity);
  FRun = std::move(Run);
  FPassword = std::move(Password);
  Admit();
  return !FLanes.front().Refused;
}

bool TDecryptAhead::Next() {
  if (FLanes.empty()) return false;
  FLanes.pop_front();
  if (FLanes.empty()) {
    // Nothing was read ahead (the archive ended inside the entry before, or
    // the run is over): the next entry is tried now, as it would be alone.
    if (FAdmitted == FRun.size()) return false;
    FHalted = false;
    Admit();
  }
  return !FLanes.front().Refused;
}

// The local header gives where the data start; the encryption header there,
// decrypted with the run's password, must end in the check byte.
void TDecryptAhead::Admit() {
  const TEntry& entry = FRun[FAdmitted++];
  TLane& lane = FLanes.emplace_back();
  lane.Start = FHead;
  uint8_t local[LocalHeaderSize];
  uint8_t header[EncryptionHeaderSize];
  lane.Refused = FReadAt(local, LocalHeaderSize, entry.LocalHeaderOffset) != LocalHeaderSize;
  if (!lane.Refused) {
    lane.DataAt = LocalDataOffset(entry.LocalHeaderOffset, local);
    lane.Refused = FReadAt(header, EncryptionHeaderSize, lane.DataAt) != EncryptionHeaderSize ||
                   DecryptHeaderBytes(lane.Keys, FPassword, header) != entry.CheckByte;
  }
  if (lane.Refused) {
    FHalted = true;
    return;
  }
  lane.DataAt += EncryptionHeaderSize;
  lane.Size = std::max<int64_t>(entry.CompressedSize - EncryptionHeaderSize, 0);
}

// Reads on in run order while there is room: the last lane's data to its end,
// then the next entry's.
void TDecryptAhead::Fill() {
  const TLane& current = FLanes.front();
  while (!FHalted) {
    TLane& last = FLanes.back();
    if (last.Held == last.Size) {
      if (FAdmitted == FRun.size()) return;
      Admit();
      continue;
    }
    const uint64_t used = FHead - (current.Start + current.Taken);
    const uint64_t free = Capacity - used;
    if (free == 0) return;
    const uint64_t toWrap = Capacity - FHead % Capacity;
    const auto n = static_cast<uint32_t>(std::min({free, toWrap, static_cast<uint64_t>(last.Size - last.Held)}));
    const uint32_t got = FReadAt(At(FHead), n, last.DataAt + last.Held);
    last.Held += got;
    FHead += got;
    if (got < n) FHalted = true;  // the archive ends inside this entry
  }
}

// Decrypts the current entry up to Upto, each pass together with the bytes
// held of up to three later entries that are not decrypted yet (the nearest
// first: they are needed soonest).
void TDecryptAhead::DecryptFor(int64_t Upto) {
  TLane& current = FLanes.front();
  while (current.Decrypted < Upto) {
    TLane* lanes[MaxLanes] = {&current};
    int count = 1;
    for (size_t i = 1; i < FLanes.size() && count < MaxLanes; ++i)
      if (FLanes[i].Decrypted < FLanes[i].Held) lanes[count++] = &FLanes[i];
    // One pass runs as far as the shortest lane, and never across the ring's end.
    int64_t n = Upto - current.Decrypted;
    for (int l = 0; l < count; ++l) {
      const TLane& lane = *lanes[l];
      const uint64_t from = lane.Start + static_cast<uint64_t>(lane.Decrypted);
      n = std::min({n, lane.Held - lane.Decrypted, static_cast<int64_t>(Capacity - from % Capacity)});
    }
    TZipKeys* keys[MaxLanes];
    uint8_t* buffers[MaxLanes];
    for (int l = 0; l < count; ++l) {
      TLane& lane = *lanes[l];
      keys[l] = &lane.Keys;
      buffers[l] = At(lane.Start + static_cast<uint64_t>(lane.Decrypted));
      if (l > 0 && lane.Decrypted == 0) ++DecryptedAhead;
    }
    DecryptLanes(keys, buffers, count, static_cast<uint32_t>(n));
    for (int l = 0; l < count; ++l) lanes[l]->Decrypted += n;
  }
}

int32_t TDecryptAhead::Read(uint8_t* To, int32_t Count) {
  if (FLanes.empty() || Count <= 0) return 0;
  Fill();
  TLane& current = FLanes.front();
  const auto n = static_cast<int32_t>(std::min<int64_t>(Count, current.Held - current.Taken));
  if (n == 0) return 0;
  DecryptFor(current.Taken + n);
  // The bytes may run across the ring's end.
  const uint64_t from = current.Start + static_cast<uint64_t>(current.Taken);
  const auto first = static_cast<int32_t>(std::min<uint64_t>(static_cast<uint64_t>(n), Capacity - from % Capacity));
  std::memcpy(To, At(from), static_cast<size_t>(first));
  std::memcpy(To + first, At(from + static_cast<uint64_t>(first)), static_cast<size_t>(n - first));
  current.Taken += n;
  return n;
}

}  // namespace kp
