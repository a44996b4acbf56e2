#pragma once
// Handle-based file access for the 7z side (wide Windows paths), the
// extraction's output files, and reading an open archive at given offsets
// from another thread.
#include <string>

#include "platform/WinTypes.h"

namespace win {

enum : DWORD { GENERIC_READ = 0x80000000u, GENERIC_WRITE = 0x40000000u };
enum : DWORD { FILE_SHARE_READ = 1, FILE_SHARE_WRITE = 2 };
enum : DWORD { CREATE_NEW = 1, CREATE_ALWAYS = 2, OPEN_EXISTING = 3, OPEN_ALWAYS = 4,
               TRUNCATE_EXISTING = 5 };
enum : DWORD { FILE_BEGIN = 0, FILE_CURRENT = 1, FILE_END = 2 };
// With GENERIC_READ only: a directory opens too (for FlushFileBuffers).
enum : DWORD { FILE_FLAG_BACKUP_SEMANTICS = 0x02000000 };
enum : DWORD { LOCKFILE_FAIL_IMMEDIATELY = 1, LOCKFILE_EXCLUSIVE_LOCK = 2 };

VCL_API HANDLE CreateFileW(std::wstring_view name, DWORD access, DWORD share, DWORD creation,
                           DWORD flagsAndAttributes);
VCL_API HANDLE CreateFileA(std::string_view name, DWORD access, DWORD share, DWORD creation,
                           DWORD flagsAndAttributes);
// Creates or truncates the file Path below Base (empty: the root of Path's
// drive) for reading and writing, as ForceDirectoriesBeneath walks: no
// directory between Base and the file may be a symbolic link (the directories
// must exist), and a link, a hard-linked file, a pipe or a device in the
// file's own place is replaced by a new file, never written through.
// Directories and read-only files are refused (ERROR_ACCESS_DENIED).
VCL_API HANDLE CreateFileBeneath(std::string_view Base, std::string_view Path);
VCL_API bool ReadFile(HANDLE h, void* buffer, DWORD count, DWORD* read);
// A short write (disk full, file-size limit) returns false with the reason.
VCL_API bool WriteFile(HANDLE h, const void* buffer, DWORD count, DWORD* written);
// New position, or -1 with GetLastError().
VCL_API int64_t FileSeek64(HANDLE h, int64_t offset, DWORD origin);
VCL_API bool SetEndOfFile(HANDLE h);
// The file's data, or a directory's entries, brought to the disk.
VCL_API bool FlushFileBuffers(HANDLE h);
// Locks the whole file for this handle, shared or (LOCKFILE_EXCLUSIVE_LOCK)
// exclusive, against every other handle, in this process or another; waits
// for it, or with LOCKFILE_FAIL_IMMEDIATELY fails at once with
// ERROR_LOCK_VIOLATION. Held until UnlockFileEx or the handle is closed (also
// when the process ends).
VCL_API bool LockFileEx(HANDLE h, DWORD flags);
VCL_API bool UnlockFileEx(HANDLE h);
VCL_API bool CloseHandle(HANDLE h);

// A handle of its own onto a file another handle has open, for reading at
// given offsets (from any one thread) without touching that handle's position.
// It owns the duplicate: closed when freed or opened again.
class VCL_API TReadAtHandle {
 public:
  TReadAtHandle() = default;
  ~TReadAtHandle() { Close(); }
  TReadAtHandle(const TReadAtHandle&) = delete;
  TReadAtHandle& operator=(const TReadAtHandle&) = delete;

  // Duplicates Handle; false, with nothing held, when the system gave none.
  bool Open(HANDLE Handle);
  void Close();
  bool IsOpen() const { return FHandle != INVALID_HANDLE_VALUE; }
  // Reads Count bytes at Offset; fewer only at the end of the file or on a
  // read error, as the archive stream's read (0 for a negative Offset).
  uint64_t ReadAt(void* Buffer, uint64_t Count, int64_t Offset) const;

 private:
  HANDLE FHandle = INVALID_HANDLE_VALUE;
};

}  // namespace win
