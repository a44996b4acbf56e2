#pragma once
// Writing a run of files below one base directory without following symbolic
// links, as ForceDirectoriesBeneath and CreateFileBeneath do for one path, but
// without opening every directory from the base again for each file: the
// base and the directories of the last path stay open, and a path that shares
// their prefix starts from them. Before a kept directory is used again it is
// checked, name by name from the base, that it still stands where it was
// opened and is no link, so a directory replaced meanwhile (by a link or by
// anything else) is walked afresh with the usual checks and errors. Paths are
// Windows paths; one thread; owned by one run (an extraction call), so that
// nothing is kept from one run to the next.
#include <memory>
#include <string>
#include <string_view>

#include "platform/WinTypes.h"

namespace win {

class VCL_API TBeneathWalk {
 public:
  // Base as for ForceDirectoriesBeneath (empty: the root of each path's drive).
  explicit TBeneathWalk(std::string_view Base);
  ~TBeneathWalk();
  TBeneathWalk(const TBeneathWalk&) = delete;
  TBeneathWalk& operator=(const TBeneathWalk&) = delete;

  const std::string& Base() const;
  // ForceDirectoriesBeneath(Base, Path), with the same results and errors.
  bool ForceDirectories(std::string_view Path);
  // FileOrLinkExists(Path): something other than a directory stands there,
  // a symbolic link wherever it points included; the directories on the way
  // are looked up from the open ones. JustChecked: the caller's last call on
  // this walk was just now and nothing of the caller's ran since (no event
  // handler), so the directories it left open are used without a second look.
  bool FileOrLinkExists(std::string_view Path, bool JustChecked = false);
  // CreateFileBeneath(Base, Path), with the same results and errors; with
  // ReplaceReadOnly, a read-only file in the place is replaced by a new one
  // (the caller was allowed to overwrite it) instead of refused.
  HANDLE CreateFile(std::string_view Path, bool ReplaceReadOnly = false);
  // Gives File, made by TUnnamedFiles, the name Path, walking as CreateFile
  // does, where nothing stands yet: the whole file appears at once. False,
  // with nothing changed, when something stands there (ERROR_FILE_EXISTS), a
  // link stands in the way (ERROR_CANT_RESOLVE_FILENAME) or the file cannot
  // be named there (another file system, no /proc): the caller then creates
  // the file as ever, which also gives the errors their usual form.
  bool LinkFile(std::string_view Path, HANDLE File);

 private:
  struct TState;
  std::unique_ptr<TState> F;
};

// Files made without a name, on any thread, for a walk to name in order
// (TBeneathWalk::LinkFile); each vanishes if closed unnamed. They are made on
// the file system of a directory held open. Not every file system makes them.
class VCL_API TUnnamedFiles {
 public:
  TUnnamedFiles() = default;
  ~TUnnamedFiles();
  TUnnamedFiles(const TUnnamedFiles&) = delete;
  TUnnamedFiles& operator=(const TUnnamedFiles&) = delete;

  // Holds the directory Dir (a Windows path); false when it cannot be opened.
  bool Open(std::string_view Dir);
  bool IsOpen() const { return FDir >= 0; }
  // A new file for reading and writing; INVALID_HANDLE_VALUE, with the
  // reason, when none can be made.
  HANDLE Create() const;

 private:
  int FDir = -1;
};

}  // namespace win
