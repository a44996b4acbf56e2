/*
 * Keeps the claimed byte ranges in a map ordered by (disk, start) and refuses any claim that
 * overlaps one already there. The central directory goes in first as a span with no entry.
 * CheckEntriesApart seeds that span from the end record, then claims each entry's minimal span in
 * physical order, so an overlap throws EBadZipFile before anything is extracted.
 */
#include "zip/EntrySpans.h"

namespace kp {

namespace {

AnsiString Named(const TZipHeaderInfo* Entry) {
  if (Entry == nullptr) return "the central directory";
  // Appended, not added up: GCC's -O3 warns falsely (-Wrestrict) on "..." + string chains.
  AnsiString name = "entry \"";
  return name.append(Entry->Directory()).append(Entry->FileName()).append("\"");
}

}  // namespace

void TEntrySpans::SetCentralDirectory(int Disk, int64_t Start, int64_t FileEnd) {
  // An empty or inverted range records nothing, and no central directory span is guarded.
  if (FileEnd <= Start) return;
  FHasCentral = true;
  FCentralDisk = Disk;
  FCentralStart = Start;
  FFileEnd = FileEnd;
  FSpans[{Disk, Start}] = TSpan{FileEnd, nullptr};
}

void TEntrySpans::Claim(int Disk, int64_t Start, int64_t End, const TZipHeaderInfo* Entry) {
  // An entry running past the file end is cut at the central directory: start 100, central 5000,
  // file end 6000 and end 9000 give end 5000, so it is not reported as overlapping.
  if (FHasCentral && Disk == FCentralDisk && Start < FCentralStart && End > FFileEnd) End = FCentralStart;
  const std::pair<int, int64_t> key{Disk, Start};
  const TZipHeaderInfo* other = nullptr;
  bool overlaps = false;
  auto next = FSpans.lower_bound(key);
  // Stored spans never overlap, so only the first span at or after Start and the one just before
  // it need checking.
  if (next != FSpans.end() && next->first.first == Disk && next->first.second < End) {
    if (next->first.second == Start && next->second.Entry == Entry && Entry != nullptr) return;  // again
    overlaps = true;
    other = next->second.Entry;
  }
  if (!overlaps && next != FSpans.begin()) {
    auto before = std::prev(next);
    if (before->first.first == Disk && before->second.End > Start) {
      overlaps = true;
      other = before->second.Entry;
    }
  }
  if (overlaps) {
    AnsiString text = "Not a valid zip file: ";
    text.append(Named(Entry)).append(" overlaps ").append(Named(other));
    throw EBadZipFile(text.append(" (an archive made to expand without end)"));
  }
  FSpans.insert_or_assign(next, key, TSpan{End, Entry});  // where the search above found its place
}

void CheckEntriesApart(const TSortedZip& PhysicalOrder, const TEndCentral& End, int64_t FileEnd) {
  TEntrySpans spans;
  spans.SetCentralDirectory(static_cast<int>(End.StartDiskNumber), End.CentralDirOffset, FileEnd);
  for (int32_t i = 0; i < PhysicalOrder.ItemCount(); ++i) {
    const TZipHeaderInfo* e = PhysicalOrder.Entry(i);
    spans.Claim(e->DiskNumberStart, e->LocalHeaderOffset, SpanEnd(e->LocalHeaderOffset, LocalHeaderSize, e->CompressedSize),
                e);
  }
}

}  // namespace kp
