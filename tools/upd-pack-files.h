#pragma once
// What the commands of upd-pack share: how a command fails, the host's files
// (paths as given on the command line), and a scratch directory the station's
// components can work in.
#include <string>

#include "rtl/SysUtils.h"

namespace updpack {

// A failure that ends the command with its text on stderr and Status (1: the
// input was refused; 2: bad usage, or a file that cannot be read).
struct TFailure {
  std::string Text;
  int Status = 1;
};
[[noreturn]] void Fail(const std::string& Text, int Status = 1);

std::string ReadHost(const std::string& Path);
// Written beside Path, flushed and renamed over it: never half a file under
// its name. Secret: readable by the owner alone.
void WriteHost(const std::string& Path, const std::string& Bytes, bool Secret = false);

// An ANSI text (a name from a manifest or an archive) for the terminal.
std::string Shown(const vcl::AnsiString& Ansi);

// A directory of our own under $TMPDIR (or /tmp), removed with everything in it.
class TTempDir {
 public:
  TTempDir();
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;
  const std::string& Host() const { return FPath; }
  // The Windows form with a trailing backslash, for the station's components.
  vcl::AnsiString Windows() const;

 private:
  std::string FPath;
};

}  // namespace updpack
