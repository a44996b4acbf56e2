#include "zip/kpZipObj.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/CodePages.h"
#include "zip/KpLib.h"
#include "zip/ZipExtras.h"

namespace kp {

using namespace vcl;

namespace {

uint16_t Get16(const uint8_t* P) { return static_cast<uint16_t>(P[0] | (P[1] << 8)); }

uint32_t Get32(const uint8_t* P) {
  return uint32_t{P[0]} | (uint32_t{P[1]} << 8) | (uint32_t{P[2]} << 16) | (uint32_t{P[3]} << 24);
}

uint64_t Get64(const uint8_t* P) { return uint64_t{Get32(P)} | (uint64_t{Get32(P + 4)} << 32); }

// General purpose bit 11: the name is UTF-8.
constexpr uint16_t Utf8NameFlag = 0x0800;

// A stored name in the system's terms: '/' becomes '\', then the text goes from
// the OEM code page to ANSI, or from UTF-8 when the entry says it is UTF-8 (a
// UTF-8 name read as CP866 would be plainly wrong). A NUL stays in the name:
// cutting the name there would hide the entry or turn it into a directory,
// and extraction refuses such a name openly.
AnsiString ConvertName(AnsiString Raw, uint16_t BitFlag) {
  for (char& c : Raw)
    if (c == '/') c = '\\';
  if (BitFlag & Utf8NameFlag) return win::Utf8ToAnsi(Raw);
  return win::OemToAnsi(Raw);
}

// Host of "version made by" (its high byte) for Unix.
constexpr unsigned UnixHost = 3;

// True when Name has bytes outside ASCII and all of it is valid UTF-8.
bool IsNonAsciiUtf8(const AnsiString& Name) {
  bool nonAscii = false;
  for (size_t i = 0; i < Name.size();) {
    if (static_cast<unsigned char>(Name[i]) >= 0x80) nonAscii = true;
    if (win::NextUtf8Char(Name, i) == 0xFFFFFFFF) return false;
  }
  return nonAscii;
}

// Reads Count bytes of extra field; false on a short read.
bool ReadExtra(TStream* Stream, uint16_t Count, std::vector<uint8_t>& Extra) {
  Extra.resize(Count);
  return Count == 0 || Stream->Read(Extra.data(), Count) == Count;
}

// Reads Count bytes of a name; false on a short read.
bool ReadName(TStream* Stream, uint16_t Count, AnsiString& Name) {
  Name.assign(Count, '\0');
  return Count == 0 || Stream->Read(Name.data(), Count) == Count;
}

// Letters a-z without regard to case, every other byte by its value.
int CompareText(const AnsiString& A, const AnsiString& B) {
  size_t n = A.size() < B.size() ? A.size() : B.size();
  for (size_t i = 0; i < n; ++i) {
    int a = static_cast<unsigned char>(A[i]);
    int b = static_cast<unsigned char>(B[i]);
    if (a >= 'a' && a <= 'z') a -= 32;
    if (b >= 'a' && b <= 'z') b -= 32;
    if (a != b) return a - b;
  }
  return static_cast<int>(A.size()) - static_cast<int>(B.size());
}

// Days since 1899-12-30 plus the fraction of the day; 0 for a value that is
// no calendar date-time (such as 30 February or hour 24).
double DosToDateTime(uint32_t DosDateTime) {
  uint32_t time = DosDateTime & 0xFFFF;
  uint32_t date = DosDateTime >> 16;
  int hour = time >> 11, minute = (time >> 5) & 0x3F, second = (time & 0x1F) * 2;
  int year = 1980 + (date >> 9), month = (date >> 5) & 0x0F, day = date & 0x1F;
  if (hour > 23 || minute > 59 || second > 59 || month < 1 || month > 12 || day < 1) return 0.0;
  static const int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  int last = monthDays[month - 1] + (month == 2 && leap ? 1 : 0);
  if (day > last) return 0.0;
  // Days from civil (proleptic Gregorian), then shifted to the 1899-12-30 epoch.
  int y = year - (month <= 2 ? 1 : 0);
  int era = y / 400;
  int yoe = y - era * 400;
  int mp = (month + 9) % 12;
  int doy = (153 * mp + 2) / 5 + day - 1;
  int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  long days = static_cast<long>(era) * 146097 + doe - 719468;  // since 1970-01-01
  days += 25569;
  return static_cast<double>(days) + (hour * 3600 + minute * 60 + second) / 86400.0;
}

std::unique_ptr<char[]> CopyText(const char* Text, size_t Length) {
  std::unique_ptr<char[]> copy(new char[Length + 1]);
  std::memcpy(copy.get(), Text, Length);
  copy[Length] = '\0';
  return copy;
}

}  // namespace

// ---- TZipHeaderInfo ----

TZipHeaderInfo::TZipHeaderInfo() { Clear(); }

TZipHeaderInfo::~TZipHeaderInfo() = default;

void TZipHeaderInfo::Clear() {
  VersionMadeBy = 20;
  VersionNeeded = 20;
  BitFlag = 0;
  CompressionMethod = 8;
  LastModFileDateTime = 0;
  CRC32 = 0xFFFFFFFF;
  CompressedSize = 0;
  UncompressedSize = 0;
  FileNameLength = 0;
  ExtraFieldLength = 0;
  FileCommentLength = 0;
  DiskNumberStart = 0;
  InternalAttributes = 1;
  ExternalAttributes = 0x20;
  LocalHeaderOffset = 0;
  CentralRecordPos = 0;
  FFileName.clear();
  FDirectory.clear();
  FStoredName.clear();
  FStoredNameIsUtf8 = false;
  FFileComment.reset();
  Selected = false;
  ClearExtras();
}

void TZipHeaderInfo::ClearExtras() {
  Zip64 = false;
  AesStrength = 0;
  AesVersion = 0;
  AesMethod = 0;
  UtcModTime = 0;
}

void TZipHeaderInfo::SetStoredName(const AnsiString& Raw, bool IsUtf8) {
  FStoredName = Raw;
  FStoredNameIsUtf8 = IsUtf8;
}

void TZipHeaderInfo::SetFileName(const AnsiString& S) {
  if (S == FFileName) return;
  FFileName = S;
  FileNameLength = static_cast<uint16_t>(FDirectory.size() + FFileName.size());
}

void TZipHeaderInfo::SetDirectory(const AnsiString& S) {
  AnsiString value = S;
  if (!value.empty() && value.back() != '\\') value += '\\';
  if (value == FDirectory) return;
  FDirectory = value;
  FileNameLength = static_cast<uint16_t>(FDirectory.size() + FFileName.size());
}

void TZipHeaderInfo::SetStoredPath(const AnsiString& Path) {
  size_t cut = Path.find_last_of("\\:");
  if (cut == AnsiString::npos) {
    SetDirectory(AnsiString());
    SetFileName(Path);
  } else {
    SetDirectory(Path.substr(0, cut + 1));
    SetFileName(Path.substr(cut + 1));
  }
  FileNameLength = static_cast<uint16_t>(FDirectory.size() + FFileName.size());
}

void TZipHeaderInfo::SetFileComment(const char* Text) {
  if (Text == nullptr) {
    FFileComment.reset();
    FileCommentLength = 0;
    return;
  }
  size_t length = std::strlen(Text);
  FFileComment = CopyText(Text, length);
  FileCommentLength = static_cast<uint16_t>(length);
}

void TZipHeaderInfo::FillFromCentral(const uint8_t* Raw, const AnsiString& Name) {
  VersionMadeBy = Get16(Raw + 4);
  VersionNeeded = Get16(Raw + 6);
  BitFlag = Get16(Raw + 8);
  CompressionMethod = Get16(Raw + 10);
  LastModFileDateTime = RepairDosDateTime(Get32(Raw + 12));
  CRC32 = Get32(Raw + 16);
  CompressedSize = Get32(Raw + 20);
  UncompressedSize = Get32(Raw + 24);
  FileNameLength = Get16(Raw + 28);
  ExtraFieldLength = Get16(Raw + 30);
  FileCommentLength = Get16(Raw + 32);
  DiskNumberStart = Get16(Raw + 34);
  InternalAttributes = Get16(Raw + 36);
  ExternalAttributes = Get32(Raw + 38);
  LocalHeaderOffset = Get32(Raw + 42);
  SetStoredPath(Name);
  FFileComment.reset();
  Selected = false;
  ClearExtras();
}

void TZipHeaderInfo::FillFromLocal(const uint8_t* Raw, const AnsiString& Name) {
  VersionMadeBy = 0;
  VersionNeeded = Get16(Raw + 4);
  BitFlag = Get16(Raw + 6);
  CompressionMethod = Get16(Raw + 8);
  LastModFileDateTime = RepairDosDateTime(Get32(Raw + 10));
  CRC32 = Get32(Raw + 14);
  CompressedSize = Get32(Raw + 18);
  UncompressedSize = Get32(Raw + 22);
  FileNameLength = Get16(Raw + 26);
  ExtraFieldLength = Get16(Raw + 28);
  FileCommentLength = 0;
  DiskNumberStart = 0;
  InternalAttributes = 0;
  ExternalAttributes = 0;
  LocalHeaderOffset = 0;
  CentralRecordPos = 0;
  SetStoredPath(Name);
  FFileComment.reset();
  Selected = false;
  ClearExtras();
}

bool TZipHeaderInfo::ReadCentralRecord(TStream*& Stream, const TNeedNextDisk& NeedNextDisk) {
  const int64_t start = Stream->Position64();
  uint8_t raw[CentralHeaderSize];
  int32_t got = Stream->Read(raw, CentralHeaderSize);
  if (got < 0) got = 0;
  bool switched = false;
  if (NeedNextDisk && (got == 0 || (got >= 4 && got < CentralHeaderSize && Get32(raw) == CentralFileHeaderSig))) {
    // The record continues on the next disk.
    NeedNextDisk(this, Stream);
    switched = true;
    int32_t more = Stream->Read(raw + got, CentralHeaderSize - got);
    if (more > 0) got += more;
  }
  auto fail = [&]() {
    if (!switched) Stream->Seek64(start, soFromBeginning);
    return false;
  };
  if (got != CentralHeaderSize || Get32(raw) != CentralFileHeaderSig) return fail();
  const uint16_t nameLength = Get16(raw + 28);
  AnsiString name;
  if (!ReadName(Stream, nameLength, name)) return fail();
  // The extra field is read, not skipped: Zip64 sizes, AES, names and times.
  // One cut short by the end of the file is taken as far as it goes.
  std::vector<uint8_t> extra;
  if (!ReadExtra(Stream, Get16(raw + 30), extra)) extra.clear();
  Stream->Seek64(Get16(raw + 32), soFromCurrent);
  const AnsiString rawName = name;
  FillFromCentral(raw, ConvertName(std::move(name), Get16(raw + 8)));
  SetStoredName(rawName, (BitFlag & Utf8NameFlag) != 0);
  TakeExtraFields(extra.data(), extra.size(), true, rawName);
  CentralRecordPos = start;
  return true;
}

bool TZipHeaderInfo::ReadLocalRecord(TStream* Stream) {
  const int64_t start = Stream->Position64();
  uint8_t raw[LocalHeaderSize];
  if (Stream->Read(raw, LocalHeaderSize) != LocalHeaderSize || Get32(raw) != LocalFileHeaderSig) {
    Stream->Seek64(start, soFromBeginning);
    return false;
  }
  AnsiString name;
  if (!ReadName(Stream, Get16(raw + 26), name)) {
    Stream->Seek64(start, soFromBeginning);
    return false;
  }
  const AnsiString rawName = name;
  FillFromLocal(raw, ConvertName(std::move(name), Get16(raw + 6)));
  SetStoredName(rawName, (BitFlag & Utf8NameFlag) != 0);
  // The extra field is looked at (Zip64 sizes lead to the next header) and
  // the stream put back before it.
  const int64_t afterName = Stream->Position64();
  std::vector<uint8_t> extra;
  if (ReadExtra(Stream, Get16(raw + 28), extra)) TakeExtraFields(extra.data(), extra.size(), false, rawName);
  Stream->Seek64(afterName, soFromBeginning);
  LocalHeaderOffset = start;
  return true;
}

void TZipHeaderInfo::TakeExtraFields(const uint8_t* Extra, size_t Length, bool Central, const AnsiString& RawName) {
  const TExtraFields x = ParseExtraFields(Extra, Length, static_cast<uint32_t>(UncompressedSize),
                                          static_cast<uint32_t>(CompressedSize),
                                          static_cast<uint32_t>(LocalHeaderOffset), DiskNumberStart, Central, RawName);
  auto signedValue = [](uint64_t V) { return V <= uint64_t{INT64_MAX} ? static_cast<int64_t>(V) : INT64_MAX; };
  if (x.HasUncompressed) UncompressedSize = signedValue(x.Uncompressed);
  if (x.HasCompressed) CompressedSize = signedValue(x.Compressed);
  if (x.HasOffset) LocalHeaderOffset = signedValue(x.Offset);
  if (x.HasDisk) DiskNumberStart = static_cast<uint16_t>(x.Disk < 0xFFFF ? x.Disk : 0xFFFF);
  Zip64 = x.Zip64;
  AesStrength = x.AesStrength;
  AesVersion = x.AesVersion;
  AesMethod = x.AesMethod;
  UtcModTime = x.UtcModTime;
  // Info-ZIP's Unicode path stands for the stored name as a UTF-8 name would.
  if (x.HasUnicodeName) {
    SetStoredPath(ConvertName(x.UnicodeName, Utf8NameFlag));
    SetStoredName(x.UnicodeName, true);
  }
  // zip on Unix stores a name as the file system gives it, UTF-8 today,
  // without saying so; read as CP866 it turns into box drawing. Such a name
  // is taken as UTF-8 when it is valid UTF-8 and not plain ASCII; names made
  // on DOS and Windows, in the console code page, stay OEM. A local header
  // does not record its host: a Unix owner field tells it instead.
  const bool madeOnUnix = Central ? (VersionMadeBy >> 8) == UnixHost : x.UnixOwner;
  if (madeOnUnix && !x.HasUnicodeName && !(BitFlag & Utf8NameFlag) && IsNonAsciiUtf8(RawName)) {
    SetStoredPath(ConvertName(RawName, Utf8NameFlag));
    SetStoredName(RawName, true);
  }
  // Made on MS-DOS, OS/2, Windows NTFS or VFAT with the directory attribute:
  // a directory, also without the trailing slash other systems write.
  const unsigned host = VersionMadeBy >> 8;
  if (Central && (ExternalAttributes & 0x10) && !FFileName.empty() &&
      (host == 0 || host == 6 || host == 10 || host == 14)) {
    SetDirectory(FDirectory + FFileName);
    SetFileName(AnsiString());
  }
}

void TZipHeaderInfo::Assign(TPersistent* Source) {
  auto* source = dynamic_cast<TZipHeaderInfo*>(Source);
  if (source == nullptr) {
    TPersistent::Assign(Source);
    return;
  }
  if (source == this) return;
  VersionMadeBy = source->VersionMadeBy;
  VersionNeeded = source->VersionNeeded;
  BitFlag = source->BitFlag;
  CompressionMethod = source->CompressionMethod;
  LastModFileDateTime = source->LastModFileDateTime;
  CRC32 = source->CRC32;
  CompressedSize = source->CompressedSize;
  UncompressedSize = source->UncompressedSize;
  FileNameLength = source->FileNameLength;
  ExtraFieldLength = source->ExtraFieldLength;
  FileCommentLength = source->FileCommentLength;
  DiskNumberStart = source->DiskNumberStart;
  InternalAttributes = source->InternalAttributes;
  ExternalAttributes = source->ExternalAttributes;
  LocalHeaderOffset = source->LocalHeaderOffset;
  CentralRecordPos = source->CentralRecordPos;
  Zip64 = source->Zip64;
  AesStrength = source->AesStrength;
  AesVersion = source->AesVersion;
  AesMethod = source->AesMethod;
  UtcModTime = source->UtcModTime;
  SetFileName(source->FFileName);
  SetDirectory(source->FDirectory);
  SetStoredName(source->FStoredName, source->FStoredNameIsUtf8);
  Selected = source->Selected;
  if (source->FileCommentLength != 0 && source->FFileComment) {
    size_t length = ::strnlen(source->FFileComment.get(), source->FileCommentLength);
    FFileComment = CopyText(source->FFileComment.get(), length);
  }
}

void TZipHeaderInfo::AssignTo(TPersistent* Dest) {
  if (auto* dest = dynamic_cast<TZipHeaderInfo*>(Dest)) {
    dest->Assign(this);
    return;
  }
  TPersistent::AssignTo(Dest);
}

// ---- TEndCentral ----

TEndCentral::TEndCentral() { Clear(); }

TEndCentral::~TEndCentral() = default;

void TEndCentral::Clear() {
  Signature = EndCentralSig;
  ThisDiskNumber = 0;
  StartDiskNumber = 0;
  EntriesThisDisk = 0;
  TotalEntries = 0;
  CentralDirSize = 0;
  CentralDirOffset = 0;
  ZipCommentLength = 0;
  FZipComment.reset();
  ZipCommentPos = 0;
  Zip64 = false;
  EndRecordPos = 0;
}

void TEndCentral::SetZipComment(const char* Text) {
  if (Text == nullptr) {
    FZipComment.reset();
    ZipCommentLength = 0;
    return;
  }
  size_t length = std::strlen(Text);
  FZipComment = CopyText(Text, length);
  ZipCommentLength = static_cast<uint16_t>(length);
}

bool TEndCentral::LocateInStream(TStream* Stream) {
  const int64_t size = Stream->Size64();
  if (size < EndCentralSize) return false;
  const int32_t window = size < 0xFFF8 ? static_cast<int32_t>(size) : 0xFFF8;
  std::vector<uint8_t> buffer(static_cast<size_t>(window));
  Stream->Seek64(size - window, soFromBeginning);
  if (Stream->Read(buffer.data(), window) != window) return false;
  for (int32_t i = window - EndCentralSize; i >= 0; --i) {
    if (buffer[i] != 'P' || Get32(&buffer[i]) != EndCentralSig) continue;
    const uint8_t* record = &buffer[i];
    ThisDiskNumber = Get16(record + 4);
    StartDiskNumber = Get16(record + 6);
    EntriesThisDisk = Get16(record + 8);
    TotalEntries = Get16(record + 10);
    CentralDirSize = Get32(record + 12);
    CentralDirOffset = Get32(record + 16);
    ZipCommentLength = Get16(record + 20);
    // Counted from the end of the file. A length that claims more than follows
    // the record would start the comment inside it or before the file: the
    // comment then starts right after the record and is cut by the file's end.
    const int64_t recordPos = size - window + i;
    const int64_t recordEnd = recordPos + EndCentralSize;
    const int64_t commentPos = size - int64_t{ZipCommentLength};
    ZipCommentPos = commentPos < recordEnd ? recordEnd : commentPos;
    EndRecordPos = recordPos;
    Zip64 = false;
    ReadZip64EndRecord(Stream, recordPos);
    return true;
  }
  return false;
}

void TEndCentral::ReadZip64EndRecord(TStream* Stream, int64_t RecordPos) {
  // The locator sits right before the end record and says where the Zip64
  // end record starts. Offsets count from the start of the archive data:
  // with a self-extractor in front they miss, and the record is then looked
  // for right before the locator, where every writer puts it.
  if (RecordPos < Zip64LocatorSize + Zip64EndCentralSize) return;
  uint8_t locator[Zip64LocatorSize];
  Stream->Seek64(RecordPos - Zip64LocatorSize, soFromBeginning);
  if (Stream->Read(locator, Zip64LocatorSize) != Zip64LocatorSize || Get32(locator) != Zip64LocatorSig) return;
  const uint64_t stated = Get64(locator + 8);
  uint8_t record[Zip64EndCentralSize];
  auto readAt = [&](int64_t Pos) {
    if (Pos < 0 || Pos > RecordPos - Zip64LocatorSize - Zip64EndCentralSize) return false;
    Stream->Seek64(Pos, soFromBeginning);
    return Stream->Read(record, Zip64EndCentralSize) == Zip64EndCentralSize &&
           Get32(record) == Zip64EndCentralSig;
  };
  int64_t at = stated <= static_cast<uint64_t>(INT64_MAX) ? static_cast<int64_t>(stated) : -1;
  if (!readAt(at)) {
    at = RecordPos - Zip64LocatorSize - Zip64EndCentralSize;
    if (!readAt(at)) return;
  }
  ThisDiskNumber = Get32(record + 16);
  StartDiskNumber = Get32(record + 20);
  EntriesThisDisk = Get64(record + 24);
  TotalEntries = Get64(record + 32);
  CentralDirSize = Get64(record + 40);
  const uint64_t offset = Get64(record + 48);
  CentralDirOffset = offset <= static_cast<uint64_t>(INT64_MAX) ? static_cast<int64_t>(offset) : -1;
  EndRecordPos = at;
  Zip64 = true;
}

void TEndCentral::Assign(TPersistent* Source) {
  auto* source = dynamic_cast<TEndCentral*>(Source);
  if (source == nullptr) {
    TPersistent::Assign(Source);
    return;
  }
  if (source == this) return;
  Signature = source->Signature;
  ThisDiskNumber = source->ThisDiskNumber;
  StartDiskNumber = source->StartDiskNumber;
  EntriesThisDisk = source->EntriesThisDisk;
  TotalEntries = source->TotalEntries;
  CentralDirSize = source->CentralDirSize;
  CentralDirOffset = source->CentralDirOffset;
  ZipCommentLength = source->ZipCommentLength;
  ZipCommentPos = source->ZipCommentPos;
  Zip64 = source->Zip64;
  EndRecordPos = source->EndRecordPos;
  if (source->FZipComment) SetZipComment(source->FZipComment.get());
}

void TEndCentral::AssignTo(TPersistent* Dest) {
  if (auto* dest = dynamic_cast<TEndCentral*>(Dest)) {
    dest->Assign(this);
    return;
  }
  TPersistent::AssignTo(Dest);
}

// ---- TSortedZip ----

TSortedZip::TSortedZip(TDuplicateMode ADuplicateMode)
    : TSortedObjectList(ADuplicateMode), SortMode(ByNone) {
  FMaxItems = INT32_MAX;
}

void TSortedZip::Grow() {
  const int64_t wanted = int64_t{FItemCapacity} + FItemCapacity / 2 + 16;
  SetCapacity(static_cast<int32_t>(wanted < FMaxItems ? wanted : FMaxItems - 1));
}

int TSortedZip::Compare(TObject* Key1, TObject* Key2) {
  auto* a = static_cast<TZipHeaderInfo*>(Key1);
  auto* b = static_cast<TZipHeaderInfo*>(Key2);
  auto later = [](int64_t A, int64_t B) { return B - A > 0 ? 1 : -1; };
  // Within 32 bits the percentage as it always was; beyond, the 64-bit one.
  auto rate = [](int64_t Total, int64_t Done) {
    if (Total == int32_t(Total) && Done == int32_t(Done))
      return PercentOf(static_cast<int32_t>(Total), static_cast<int32_t>(Done));
    return PercentOf64(Total, Done);
  };
  switch (SortMode) {
    case ByName:
      return CompareText(a->Directory() + a->FileName(), b->Directory() + b->FileName());
    case ByFileName:
      return CompareText(a->FileName(), b->FileName());
    case ByDirectoryName:
      return CompareText(a->Directory(), b->Directory());
    case ByDate:
      return DosToDateTime(b->LastModFileDateTime) > DosToDateTime(a->LastModFileDateTime) ? 1 : -1;
    case ByCompressedSize:
      return later(a->CompressedSize, b->CompressedSize);
    case ByUnCompressedSize:
      return later(a->UncompressedSize, b->UncompressedSize);
    case ByRate:
      return rate(b->UncompressedSize, b->CompressedSize) - rate(a->UncompressedSize, a->CompressedSize);
    case ByNone: {
      if (a->DiskNumberStart != b->DiskNumberStart)
        return int{a->DiskNumberStart} - int{b->DiskNumberStart};
      const int64_t offsetA = a->LocalHeaderOffset;
      const int64_t offsetB = b->LocalHeaderOffset;
      return offsetA > offsetB ? 1 : (offsetA == offsetB ? 0 : -1);
    }
  }
  return -1;
}

}  // namespace kp
