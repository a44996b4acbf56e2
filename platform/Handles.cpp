/*
 * Maps Windows handle calls onto POSIX descriptors, with the HANDLE value being the descriptor
 * number itself. OpenHost turns the access mask and creation disposition into open flags and
 * applies Windows rules before opening: an existing file for CREATE_NEW, directories, and
 * read-only files. It also reports files it creates to the name cache. ReadFile and WriteFile loop
 * until the whole count is done, and the other calls translate errno into Windows codes through
 * host::Fail. TReadAtHandle keeps a duplicated descriptor and reads with pread, leaving the
 * original's position alone.
 */
#include "platform/Handles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Host.h"
#include "platform/Paths.h"

namespace win {

namespace {

// A value outside int range becomes -1, so the system call fails with EBADF instead of acting on a
// truncated number.
int Descriptor(HANDLE h) { return h < 0 || h > 0x7FFFFFFF ? -1 : static_cast<int>(h); }

HANDLE OpenHost(const std::string& h, DWORD access, DWORD creation, DWORD flagsAndAttributes = 0) {
  int flags = O_CLOEXEC;
  bool write = (access & GENERIC_WRITE) != 0;
  // GENERIC_WRITE alone gives O_WRONLY and with GENERIC_READ gives O_RDWR; any mask without write,
  // including 0, opens read-only.
  flags |= write ? ((access & GENERIC_READ) ? O_RDWR : O_WRONLY) : O_RDONLY;
  switch (creation) {
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    case TRUNCATE_EXISTING: flags |= O_TRUNC; break;
    default: host::Fail(ERROR_INVALID_PARAMETER); return INVALID_HANDLE_VALUE;
  }
  struct stat st;
  // A writer looks at the entry itself: a link in its place is replaced or
  // refused (OpenForWriting), never followed.
  bool existed = (write ? lstat(h.c_str(), &st) : stat(h.c_str(), &st)) == 0;
  if (existed) {
    // This is checked before opening, so CREATE_NEW on an existing entry fails with
    // ERROR_FILE_EXISTS; for a writer, a dangling link counts as existing.
    if (creation == CREATE_NEW) {
      host::Fail(ERROR_FILE_EXISTS);
      return INVALID_HANDLE_VALUE;
    }
    // A directory is no file; a read-only file is refused for writing even
    // where the kernel would allow it (root).
    bool changes = write || creation == CREATE_ALWAYS || creation == TRUNCATE_EXISTING;
    // A directory opens only without any change and with FILE_FLAG_BACKUP_SEMANTICS: OPEN_EXISTING
    // with GENERIC_READ and the flag opens it, while adding GENERIC_WRITE is refused.
    const bool directory = S_ISDIR(st.st_mode) && !(!changes && (flagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS));
    if (directory || (changes && host::IsReadOnlyMode(st.st_mode))) {
      host::Fail(ERROR_ACCESS_DENIED);
      return INVALID_HANDLE_VALUE;
    }
  }
  struct stat before {};
  // The parent's state is taken before a possible create, so that NoteCreated can keep a cached
  // listing trusted.
  if (!existed && (flags & O_CREAT)) before = host::BeforeCreate(h);
  int fd = write ? host::OpenForWriting(h, flags, 0666) : open(h.c_str(), flags, 0666);
  if (fd < 0) {
    // EEXIST means the file appeared between the stat and the O_EXCL open.
    host::Fail(errno == EEXIST ? ERROR_FILE_EXISTS : host::ErrorFor(errno, h));
    return INVALID_HANDLE_VALUE;
  }
  if (!existed && (flags & O_CREAT)) host::NoteCreated(h, before);
  // As Windows does: success, but "already exists" tells the caller it was there.
  SetLastError(existed && (creation == CREATE_ALWAYS || creation == OPEN_ALWAYS) ? ERROR_ALREADY_EXISTS
                                                                                  : ERROR_SUCCESS);
  return fd;
}

}  // namespace

HANDLE CreateFileW(std::wstring_view name, DWORD access, DWORD, DWORD creation, DWORD) {
  // Only the narrow entry point passes flagsAndAttributes on; the share mode is ignored in both.
  return OpenHost(ToHostPath(name), access, creation);
}

HANDLE CreateFileA(std::string_view name, DWORD access, DWORD, DWORD creation, DWORD flagsAndAttributes) {
  return OpenHost(ToHostPath(name), access, creation, flagsAndAttributes);
}

bool ReadFile(HANDLE h, void* buffer, DWORD count, DWORD* read) {
  int fd = Descriptor(h);
  DWORD done = 0;
  auto* p = static_cast<char*>(buffer);
  bool ok = true;
  while (done < count) {
    // read may return less than asked, so the loop continues; EINTR is retried.
    ssize_t n = ::read(fd, p + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ok = host::Fail(ErrorFromErrno(errno));
      break;
    }
    if (n == 0) break;  // end of file: success with what there was
    done += static_cast<DWORD>(n);
  }
  // The count is stored even on failure, giving the bytes read before the error.
  if (read) *read = done;
  return ok;
}

bool WriteFile(HANDLE h, const void* buffer, DWORD count, DWORD* written) {
  int fd = Descriptor(h);
  DWORD done = 0;
  const auto* p = static_cast<const char*>(buffer);
  bool ok = true;
  while (done < count) {
    ssize_t n = ::write(fd, p + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // ENOSPC, or EFBIG past the file-size limit: both read as a full disk.
      ok = host::Fail(n == 0 ? ERROR_DISK_FULL : ErrorFromErrno(errno));
      break;
    }
    done += static_cast<DWORD>(n);
  }
  // It reports the bytes that landed before a failure, so the caller knows how far the write got.
  if (written) *written = done;
  return ok;
}

int64_t FileSeek64(HANDLE h, int64_t offset, DWORD origin) {
  // Any origin other than the three constants is rejected before lseek.
  int whence = origin == FILE_BEGIN ? SEEK_SET : origin == FILE_CURRENT ? SEEK_CUR : origin == FILE_END ? SEEK_END : -1;
  if (whence < 0) {
    host::Fail(ERROR_INVALID_PARAMETER);
    return -1;
  }
  off_t pos = lseek(Descriptor(h), static_cast<off_t>(offset), whence);
  if (pos < 0) {
    // EINVAL from lseek, as when FILE_BEGIN is given offset -1, is reported as
    // ERROR_NEGATIVE_SEEK.
    host::Fail(errno == EINVAL ? ERROR_NEGATIVE_SEEK : ErrorFromErrno(errno));
    return -1;
  }
  return pos;
}

bool SetEndOfFile(HANDLE h) {
  int fd = Descriptor(h);
  // The file is cut or lengthened at the current position; a position past the end extends it.
  off_t pos = lseek(fd, 0, SEEK_CUR);
  if (pos < 0 || ftruncate(fd, pos) != 0) return host::Fail(ErrorFromErrno(errno));
  return true;
}

bool FlushFileBuffers(HANDLE h) {
  if (fsync(Descriptor(h)) != 0) return host::Fail(ErrorFromErrno(errno));
  return true;
}

bool LockFileEx(HANDLE h, DWORD flags) {
  const int operation = ((flags & LOCKFILE_EXCLUSIVE_LOCK) ? LOCK_EX : LOCK_SH) |
                        ((flags & LOCKFILE_FAIL_IMMEDIATELY) ? LOCK_NB : 0);
  int result;
  // A blocking lock that is interrupted while waiting is requested again.
  do result = flock(Descriptor(h), operation);
  while (result != 0 && errno == EINTR);
  // EWOULDBLOCK arises only with LOCK_NB, meaning another handle holds a conflicting lock.
  if (result != 0) return host::Fail(errno == EWOULDBLOCK ? ERROR_LOCK_VIOLATION : ErrorFromErrno(errno));
  return true;
}

bool UnlockFileEx(HANDLE h) {
  if (flock(Descriptor(h), LOCK_UN) != 0) return host::Fail(ErrorFromErrno(errno));
  return true;
}

bool CloseHandle(HANDLE h) {
  // EINTR from close is not retried, because the descriptor number could already belong to another
  // open.
  if (close(Descriptor(h)) != 0 && errno != EINTR) return host::Fail(ErrorFromErrno(errno));
  return true;
}

bool TReadAtHandle::Open(HANDLE Handle) {
  Close();
  // The duplicate shares the open file, but pread never moves its offset; the earlier Close
  // releases any descriptor held before.
  const int handle = ::fcntl(static_cast<int>(Handle), F_DUPFD_CLOEXEC, 0);
  if (handle < 0) return false;
  FHandle = handle;
  return true;
}

void TReadAtHandle::Close() {
  if (FHandle == INVALID_HANDLE_VALUE) return;
  ::close(static_cast<int>(FHandle));
  FHandle = INVALID_HANDLE_VALUE;
}

uint64_t TReadAtHandle::ReadAt(void* Buffer, uint64_t Count, int64_t Offset) const {
  // A negative offset or an unopened handle reads nothing and returns 0.
  if (Offset < 0 || FHandle == INVALID_HANDLE_VALUE) return 0;
  uint64_t done = 0;
  while (done < Count) {
    const ssize_t n = ::pread(static_cast<int>(FHandle), static_cast<uint8_t*>(Buffer) + done, Count - done,
                              static_cast<off_t>(Offset + static_cast<int64_t>(done)));
    if (n < 0 && errno == EINTR) continue;
    // A result of 0 (end of file) or an error stops the loop, and the bytes read so far are
    // returned.
    if (n <= 0) break;
    done += static_cast<uint64_t>(n);
  }
  return done;
}

}  // namespace win
