/*
 * Implements the streams. TStream builds size, 64-bit positions, all-or-nothing buffers and
 * copying on the three virtual calls Read, Write and Seek. THandleStream maps those calls onto a
 * POSIX descriptor. TFileStream opens that descriptor from a Windows path and raises with a system
 * message when it cannot. TMemoryStream keeps its bytes in a vector and loads or saves whole files
 * through TFileStream.
 */
#include "rtl/Streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "platform/Files.h"
#include "platform/Host.h"
#include "platform/Paths.h"

namespace vcl {

void TStream::SetSize(int32_t) {}

// Seeks to the end to learn the size, then returns to the saved position, so the position is left
// as it was.
int32_t TStream::Size() {
  int32_t pos = Seek(0, soFromCurrent);
  int32_t size = Seek(0, soFromEnd);
  Seek(pos, soFromBeginning);
  return size;
}

// The default for streams without 64-bit positions: the offset is narrowed to 32 bits and handed
// to Seek.
int64_t TStream::Seek64(int64_t Offset, uint16_t Origin) {
  return Seek(static_cast<int32_t>(Offset), Origin);
}

int64_t TStream::Size64() {
  int64_t pos = Seek64(0, soFromCurrent);
  int64_t size = Seek64(0, soFromEnd);
  Seek64(pos, soFromBeginning);
  return size;
}

// A Count of 0 never calls Read or Write; any short transfer raises.
void TStream::ReadBuffer(void* Buffer, int32_t Count) {
  if (Count != 0 && Read(Buffer, Count) != Count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* Buffer, int32_t Count) {
  if (Count != 0 && Write(Buffer, Count) != Count) throw EWriteError("Stream write error");
}

// With Count 0 the source is rewound and copied whole; otherwise copying starts at its current
// position. The buffer holds at most 61440 bytes, so a Count of 100000 moves 61440 and then 38560.
int32_t TStream::CopyFrom(TStream* Source, int32_t Count) {
  if (Count == 0) {
    Source->SetPosition(0);
    Count = Source->Size();
  }
  int32_t result = Count;
  std::vector<uint8_t> buffer(std::min<int32_t>(Count, 61440));
  while (Count > 0) {
    int32_t n = std::min<int32_t>(Count, static_cast<int32_t>(buffer.size()));
    Source->ReadBuffer(buffer.data(), n);
    WriteBuffer(buffer.data(), n);
    Count -= n;
  }
  return result;
}

// Loops until Count bytes arrive and retries EINTR; end of file or an error stops early and
// returns the bytes read so far, which ReadBuffer turns into EReadError.
int32_t THandleStream::Read(void* Buffer, int32_t Count) {
  int32_t done = 0;
  while (done < Count) {
    ssize_t n = ::read(FHandle, static_cast<char*>(Buffer) + done, static_cast<size_t>(Count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<int32_t>(n);
  }
  return done;
}

int32_t THandleStream::Write(const void* Buffer, int32_t Count) {
  int32_t done = 0;
  while (done < Count) {
    ssize_t n = ::write(FHandle, static_cast<const char*>(Buffer) + done, static_cast<size_t>(Count - done));
    if (n < 0 && errno == EINTR) continue;
    // A write that moves no bytes and sets no errno is reported as a full disk (ENOSPC) through
    // the Windows last-error value.
    if (n <= 0) {
      win::SetLastError(win::ErrorFromErrno(n < 0 ? errno : ENOSPC));
      break;
    }
    done += static_cast<int32_t>(n);
  }
  return done;
}

int32_t THandleStream::Seek(int32_t Offset, uint16_t Origin) {
  int whence = Origin == soFromCurrent ? SEEK_CUR : Origin == soFromEnd ? SEEK_END : SEEK_SET;
  off_t r = ::lseek(FHandle, Offset, whence);
  return r < 0 ? -1 : static_cast<int32_t>(r);
}

int64_t THandleStream::Seek64(int64_t Offset, uint16_t Origin) {
  int whence = Origin == soFromCurrent ? SEEK_CUR : Origin == soFromEnd ? SEEK_END : SEEK_SET;
  off_t r = ::lseek(FHandle, static_cast<off_t>(Offset), whence);
  return r < 0 ? -1 : static_cast<int64_t>(r);
}

void THandleStream::SetSize(int32_t NewSize) {
  if (::ftruncate(FHandle, NewSize) != 0) throw EStreamError("Stream write error");
}

static AnsiString Reason(int err) { return win::SysErrorMessage(win::ErrorFromErrno(err)); }

// fmCreate is 0xFFFF, so its low two bits would look like an access mode; it is tested first. Only
// the two access bits shape the open flags; the share flags are not used.
TFileStream::TFileStream(const AnsiString& FileName, uint16_t Mode) : THandleStream(-1), FFileName(FileName) {
  std::string host = win::ToHostPath(FileName);
  bool create = Mode == fmCreate;
  bool writing = create || (Mode & 3) != fmOpenRead;
  struct stat st;
  // Read-only is enforced here, as Windows does, also for root.
  if (writing && win::IsReadOnly(FileName)) {
    win::SetLastError(win::ERROR_ACCESS_DENIED);
    AnsiString reason = win::SysErrorMessage(win::ERROR_ACCESS_DENIED);
    if (create) throw EFCreateError(Format("Cannot create file \"%s\". %s", FileName.c_str(), reason.c_str()));
    throw EFOpenError(Format("Cannot open file \"%s\". %s", FileName.c_str(), reason.c_str()));
  }
  int flags = O_CLOEXEC;
  if (create) flags |= O_RDWR | O_CREAT | O_TRUNC;
  else if ((Mode & 3) == fmOpenWrite) flags |= O_WRONLY;
  else if ((Mode & 3) == fmOpenReadWrite) flags |= O_RDWR;
  else flags |= O_RDONLY;
  struct stat before {};
  if (create) before = win::host::BeforeCreate(host);
  // A writer replaces or refuses a symbolic link in the file's place, never writes through it.
  FHandle = writing ? win::host::OpenForWriting(host, flags, 0666) : ::open(host.c_str(), flags, 0666);
  // POSIX lets a directory be opened for reading, so a directory is closed here and reported as
  // EISDIR.
  if (FHandle >= 0 && ::fstat(FHandle, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(FHandle);
    FHandle = -1;
    errno = EISDIR;
  }
  if (FHandle >= 0 && create) win::host::NoteCreated(host, before);
  if (FHandle < 0) {
    // errno is saved first, because SetLastError and the message lookup may change it.
    int err = errno;
    win::SetLastError(win::ErrorFromErrno(err));
    if (create) throw EFCreateError(Format("Cannot create file \"%s\". %s", FileName.c_str(), Reason(err).c_str()));
    throw EFOpenError(Format("Cannot open file \"%s\". %s", FileName.c_str(), Reason(err).c_str()));
  }
}

TFileStream::~TFileStream() {
  if (FHandle >= 0) ::close(FHandle);
}

// Reads only what lies between the position and the end; a position at or past the end gives 0.
int32_t TMemoryStream::Read(void* Buffer, int32_t Count) {
  int32_t n = std::max(0, std::min<int32_t>(Count, static_cast<int32_t>(FData.size()) - FPosition));
  if (n > 0) std::memcpy(Buffer, FData.data() + FPosition, static_cast<size_t>(n));
  FPosition += n;
  return n;
}

// Writing past the end grows the vector, and a gap left by seeking past the end is filled with
// zero bytes.
int32_t TMemoryStream::Write(const void* Buffer, int32_t Count) {
  if (Count <= 0) return 0;
  size_t end = static_cast<size_t>(FPosition) + static_cast<size_t>(Count);
  if (end > FData.size()) FData.resize(end);
  std::memcpy(FData.data() + FPosition, Buffer, static_cast<size_t>(Count));
  FPosition += Count;
  return Count;
}

int32_t TMemoryStream::Seek(int32_t Offset, uint16_t Origin) {
  int64_t base = Origin == soFromCurrent ? FPosition : Origin == soFromEnd ? static_cast<int64_t>(FData.size()) : 0;
  int64_t target = base + Offset;
  if (target < 0) target = 0;
  FPosition = static_cast<int32_t>(target);
  return FPosition;
}

void TMemoryStream::SetSize(int32_t NewSize) {
  FData.resize(static_cast<size_t>(std::max(0, NewSize)));
  if (FPosition > NewSize) FPosition = NewSize;
}

// The whole file is read with one ReadBuffer; a file shorter than Size reported raises EReadError
// after FData has been resized.
void TMemoryStream::LoadFromFile(const AnsiString& FileName) {
  TFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
  int32_t size = file.Size();
  FData.resize(static_cast<size_t>(size));
  FPosition = 0;
  file.ReadBuffer(FData.data(), size);
}

// fmCreate truncates any existing file, and an empty stream leaves an empty file because
// WriteBuffer skips a zero count.
void TMemoryStream::SaveToFile(const AnsiString& FileName) {
  TFileStream file(FileName, fmCreate);
  file.WriteBuffer(FData.data(), static_cast<int32_t>(FData.size()));
}

}  // namespace vcl
