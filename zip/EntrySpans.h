#pragma once
// The archive bytes each entry occupies (local header, name, extra field and
// data), per disk. No two entries may share bytes, and none may reach into
// the central directory: overlapping entries are how a small archive is made
// to expand to gigabytes (the "zip bomb" that unzip refuses). Internal to the
// ZIP reader.
#include <climits>
#include <cstdint>
#include <map>
#include <utility>

#include "zip/kpZipObj.h"

namespace kp {

class TEntrySpans {
 public:
  // The central directory starts at Start on disk Disk (0-based), and it and
  // the end record fill that disk's file up to FileEnd.
  void SetCentralDirectory(int Disk, int64_t Start, int64_t FileEnd);
  // Claims [Start, End) on Disk for Entry. Raises EBadZipFile naming both when
  // the span overlaps another entry's or the central directory. An entry that
  // claims more than its disk's file holds is cut short, not overlapping: it
  // is claimed up to the central directory and fails as the data runs out
  // (as unzip sees it). The same entry may claim its span again (a retry
  // with another password).
  void Claim(int Disk, int64_t Start, int64_t End, const TZipHeaderInfo* Entry);

 private:
  struct TSpan {
    int64_t End;
    const TZipHeaderInfo* Entry;  // null: the central directory
  };
  std::map<std::pair<int, int64_t>, TSpan> FSpans;
  bool FHasCentral = false;
  int FCentralDisk = 0;
  int64_t FCentralStart = 0;
  int64_t FFileEnd = 0;
};

// Where an entry's bytes end: Start, then Header bytes, then Size bytes of
// data; INT64_MAX when that is past any file (a size beyond belief).
inline int64_t SpanEnd(int64_t Start, int64_t Header, int64_t Size) {
  if (Size < 0 || Start < 0 || Size > INT64_MAX - Start - Header) return INT64_MAX;
  return Start + Header + Size;
}

// Checks the directory just read, before anything is extracted: each entry
// takes at least its 30-byte local header and its compressed size, so an
// entry starting inside that much of another, or the central directory
// starting inside it, is refused with EBadZipFile. (Extraction repeats the
// check with each local header's real lengths.)
// FileEnd is the size of the file that holds the central directory.
void CheckEntriesApart(const TSortedZip& PhysicalOrder, const TEndCentral& End, int64_t FileEnd);

}  // namespace kp
