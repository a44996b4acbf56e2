#pragma once
// Internal helpers of the platform layer (not exported).
#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/WinTypes.h"

namespace win::host {

// Host path for a Windows path already converted to UTF-8.
std::string Resolve(std::string_view utf8WindowsPath);
// The entry of host directory dir whose name equals name without regard to
// case (the first in byte order when several do); empty when none.
std::string FindCaseVariant(const std::string& dir, std::string_view name);
// The state of hostPath's directory, taken just before this process creates
// hostPath in it, for NoteCreated (zeroed when it cannot be read).
struct stat BeforeCreate(const std::string& hostPath);
// Tells the lookup above that this process created hostPath (a file or a
// directory) in a directory whose state just before was before: as
// NoteCreatedAt, the directory's names are then read again only when they
// were not trusted or another change came between.
void NoteCreated(const std::string& hostPath, const struct stat& before);
// FindCaseVariant for directory dir open as Fd, whose state st was just
// taken: neither the directory nor its names are looked up by path again.
std::string FindCaseVariantAt(int Fd, const std::string& dir, const struct stat& st, std::string_view name);
// NoteCreated for directory dir, whose state was before just before the
// create and is after now: its remembered names need not be read again when
// they were trusted and before is the state they were read in.
void NoteCreatedAt(const std::string& dir, const struct stat& before, const struct stat& after,
                   std::string_view name);
// Tells the lookup that this process has just made directory dir, open as Fd
// and in state st: its names are read now and trusted as after NoteCreatedAt.
void NoteMadeAt(int Fd, const std::string& dir, const struct stat& st);
// The same for directory hostPath, looked up by path.
void NoteMade(const std::string& hostPath);
// What the remembered names of directory dir (in state st) tell without
// reading it: 0 when it surely holds no entry named name in any case, 1 when
// it may, -1 when they tell nothing (none kept, or the directory changed).
int KnownToHoldAt(const std::string& dir, const struct stat& st, std::string_view name);
// Directory listings the lookup has read so far (for tests).
VCL_API uint64_t ListingsRead();
// The directory part of a host path ("." or "/" at the top).
std::string ParentOf(const std::string& path);
// Attributes as FindFirst and GetFileAttributes report them.
DWORD AttributesFor(unsigned mode, std::string_view name);
// Sets the last error and returns false.
bool Fail(DWORD code);
// The last error for a failed call on hostPath: ENOENT becomes "path not
// found" when the parent directory is missing too, as Windows tells them apart.
bool FailErrno(int err, const std::string& hostPath);
DWORD ErrorFor(int err, const std::string& hostPath);
// Read-only as Windows sees it: the owner may not write.
bool IsReadOnlyMode(unsigned mode);
// open() for writing that never follows a symbolic link in the last
// component: when flags create and truncate, a link there is removed and a
// new file made in its place; otherwise the open fails with ELOOP.
int OpenForWriting(const std::string& hostPath, int flags, unsigned mode);
// Copies the bytes, permission bits and last-write time of hostFrom to hostTo,
// as CopyFile does; a read-only or (with failIfExists) any existing target is refused.
// The source must be a regular file: a directory, pipe, device or socket is
// refused with ERROR_ACCESS_DENIED, a symbolic link with
// ERROR_CANT_RESOLVE_FILENAME, without waiting on any of them.
bool CopyHostFile(const std::string& hostFrom, const std::string& hostTo, bool failIfExists);
// The kernel's in-place copy as CopyHostFile calls it (copy_file_range). A seam
// for tests, exported as ListingsRead is: a stand-in that refuses
// takes the copy down its read-and-write path.
using TKernelCopy = ssize_t (*)(int inFd, off_t* inOffset, int outFd, off_t* outOffset, size_t length,
                                unsigned flags);
VCL_API extern TKernelCopy KernelCopy;

}  // namespace win::host
