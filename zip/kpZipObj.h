#pragma once
// The ZIP records as the reader understands them: one directory entry
// (TZipHeaderInfo), the end-of-central-directory record (TEndCentral), the
// directory list in eight orders (TSortedZip), and the reader's exceptions.
#include <cstdint>
#include <functional>
#include <memory>

#include "rtl/Streams.h"
#include "zip/kpCntn.h"

namespace kp {
using vcl::AnsiString;
using vcl::Exception;
using vcl::TObject;
using vcl::TPersistent;
using vcl::TStream;

class EBadZipFile : public Exception { using Exception::Exception; };
class EIncompleteZip : public Exception { using Exception::Exception; };
class EFatalUnzipError : public Exception { using Exception::Exception; };
class EUserCanceled : public Exception { using Exception::Exception; };
class EBiggerThanUncompressed : public Exception { using Exception::Exception; };

constexpr uint32_t LocalFileHeaderSig = 0x04034B50;
constexpr uint32_t CentralFileHeaderSig = 0x02014B50;
constexpr uint32_t EndCentralSig = 0x06054B50;
constexpr uint32_t Zip64EndCentralSig = 0x06064B50;
constexpr uint32_t Zip64LocatorSig = 0x07064B50;
constexpr int LocalHeaderSize = 30;
constexpr int CentralHeaderSize = 46;
constexpr int EndCentralSize = 22;
constexpr int Zip64EndCentralSize = 56;
constexpr int Zip64LocatorSize = 20;
// Compression method 99: WinZip AES; the real method is in the AES extra field.
constexpr uint16_t AesMethodMarker = 99;

class TZipHeaderInfo;
// Replaces Stream with the stream of the following disk (the component's
// disk switch); what it raises passes through the reader.
using TNeedNextDisk = std::function<void(TZipHeaderInfo* Info, TStream*& Stream)>;

// One archive entry, filled from a central record or a local header.
class TZipHeaderInfo : public TPersistent {
 public:
  TZipHeaderInfo();
  ~TZipHeaderInfo() override;
  TZipHeaderInfo(const TZipHeaderInfo&) = delete;
  TZipHeaderInfo& operator=(const TZipHeaderInfo&) = delete;

  void Clear();
  // Reads the central record at Stream's position and leaves Stream at the next
  // record. False (position restored, record unchanged) on a short read or a
  // wrong signature. NeedNextDisk, when given, continues a record cut by the
  // end of a disk; Stream is then the new disk's.
  bool ReadCentralRecord(TStream*& Stream, const TNeedNextDisk& NeedNextDisk);
  // Reads the local header at Stream's position and leaves Stream after the
  // name (before the extra field); LocalHeaderOffset becomes that position.
  bool ReadLocalRecord(TStream* Stream);
  void FillFromCentral(const uint8_t* Raw, const AnsiString& Name);
  void FillFromLocal(const uint8_t* Raw, const AnsiString& Name);

  bool IsEncrypted() const { return (BitFlag & 1) != 0; }
  // Encrypted with WinZip AES (method 99 and its extra field) rather than
  // the traditional cipher.
  bool IsAes() const { return IsEncrypted() && CompressionMethod == AesMethodMarker && AesStrength != 0; }
  // The method the entry's data is compressed with (behind AES, the one
  // named in the AES extra field).
  uint16_t DataMethod() const { return IsAes() ? AesMethod : CompressionMethod; }
  bool HasDataDescriptor() const { return (BitFlag & 8) != 0; }
  bool HasFileComment() const { return FileCommentLength != 0; }

  // Name part of the stored path; empty for a directory entry.
  const AnsiString& FileName() const { return FFileName; }
  // Path part, ending in '\' when not empty.
  const AnsiString& Directory() const { return FDirectory; }
  // The name's bytes as the archive stores them, before any conversion, and
  // whether they are UTF-8 (else the OEM code page). For checks and messages.
  const AnsiString& StoredName() const { return FStoredName; }
  bool StoredNameIsUtf8() const { return FStoredNameIsUtf8; }
  void SetStoredName(const AnsiString& Raw, bool IsUtf8);
  void SetFileName(const AnsiString& S);
  void SetDirectory(const AnsiString& S);
  // Null until loaded or set.
  const char* FileComment() const { return FFileComment.get(); }
  // Keeps a private copy (FileCommentLength follows); null clears.
  void SetFileComment(const char* Text);

  void Assign(TPersistent* Source) override;

  uint16_t VersionMadeBy;
  uint16_t VersionNeeded;
  uint16_t BitFlag;
  uint16_t CompressionMethod;
  uint32_t LastModFileDateTime;  // DOS: time low word, date high word
  uint32_t CRC32;
  // 64-bit: Zip64 entries carry their sizes and offset in an extra field.
  int64_t CompressedSize;
  int64_t UncompressedSize;
  uint16_t FileNameLength;
  uint16_t ExtraFieldLength;
  uint16_t FileCommentLength;
  uint16_t DiskNumberStart;  // 0-based
  uint16_t InternalAttributes;
  uint32_t ExternalAttributes;
  int64_t LocalHeaderOffset;
  int64_t CentralRecordPos;
  bool Selected;
  // From the extra fields (zip/ZipExtras.cpp).
  bool Zip64;             // a Zip64 extra field gave sizes, offset or disk
  uint8_t AesStrength;    // WinZip AES: 1, 2, 3 for 128-, 192-, 256-bit keys; 0 none
  uint16_t AesVersion;    // 1 (AE-1: CRC kept) or 2 (AE-2: CRC 0, the MAC alone)
  uint16_t AesMethod;     // the method behind AES
  int64_t UtcModTime;     // modification time as a FILETIME value (UTC); 0 when only the DOS time is known

 protected:
  void AssignTo(TPersistent* Dest) override;

 private:
  void SetStoredPath(const AnsiString& Path);
  void ClearExtras();
  // Takes what the extra field says (zip/ZipExtras.h) over the fixed fields.
  void TakeExtraFields(const uint8_t* Extra, size_t Length, bool Central, const AnsiString& RawName);
  AnsiString FFileName;
  AnsiString FDirectory;
  AnsiString FStoredName;
  bool FStoredNameIsUtf8 = false;
  std::unique_ptr<char[]> FFileComment;
};

// The archive's end-of-central-directory record.
class TEndCentral : public TPersistent {
 public:
  TEndCentral();
  ~TEndCentral() override;
  TEndCentral(const TEndCentral&) = delete;
  TEndCentral& operator=(const TEndCentral&) = delete;

  void Clear();
  // Finds the record nearest to the end within the last 65528 bytes, and the
  // Zip64 end record its locator points to, whose values then take over.
  bool LocateInStream(TStream* Stream);
  bool HasZipComment() const { return ZipCommentLength != 0; }
  const char* ZipComment() const { return FZipComment.get(); }
  // Keeps a private copy (ZipCommentLength follows); null clears.
  void SetZipComment(const char* Text);

  void Assign(TPersistent* Source) override;

  uint32_t Signature;
  // Widened for Zip64, whose end record carries 32-bit disks and 64-bit counts.
  uint32_t ThisDiskNumber;
  uint32_t StartDiskNumber;
  uint64_t EntriesThisDisk;
  uint64_t TotalEntries;
  uint64_t CentralDirSize;
  int64_t CentralDirOffset;
  uint16_t ZipCommentLength;
  int64_t ZipCommentPos;
  bool Zip64;            // the values came from a Zip64 end record
  // Where the (Zip64) end record that gave CentralDirOffset and CentralDirSize
  // lies in the stream; with nothing in front of the archive, the central
  // directory ends there.
  int64_t EndRecordPos;

 protected:
  void AssignTo(TPersistent* Dest) override;

 private:
  // Takes the values of the Zip64 end record when a locator precedes the end
  // record at RecordPos.
  void ReadZip64EndRecord(TStream* Stream, int64_t RecordPos);
  std::unique_ptr<char[]> FZipComment;
};

enum TZipSortMode : uint8_t {
  ByName = 0,
  ByFileName = 1,
  ByDirectoryName = 2,
  ByDate = 3,
  ByCompressedSize = 4,
  ByUnCompressedSize = 5,
  ByRate = 6,
  ByNone = 7
};

// Entries in one of the eight orders; ByNone is physical order (disk, offset).
class TSortedZip : public TSortedObjectList {
 public:
  // Holds more than 65534 entries (a Zip64 directory), growing by half.
  explicit TSortedZip(TDuplicateMode ADuplicateMode);
  int Compare(TObject* Key1, TObject* Key2) override;
  void Grow() override;
  TZipHeaderInfo* Entry(int32_t Index) const {
    return static_cast<TZipHeaderInfo*>(GetItem(Index));
  }

  TZipSortMode SortMode;
};

}  // namespace kp
