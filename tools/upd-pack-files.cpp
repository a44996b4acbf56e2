/*
 * Holds the helpers all upd-pack commands share. Fail turns an error into a thrown TFailure that
 * main catches, ReadHost and WriteHost move whole files as raw bytes, Shown converts ANSI names
 * for the terminal, and TTempDir owns a scratch directory for the life of one command.
 */
#include "tools/upd-pack-files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/CodePages.h"
#include "platform/Paths.h"

namespace updpack {

// Throws instead of exiting, so destructors such as TTempDir's still run on the way back to main.
void Fail(const std::string& Text, int Status) { throw TFailure{Text, Status}; }

std::string ReadHost(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  if (!in) Fail(Path + ": cannot be read", 2);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  // bad() catches a read error after a successful open; an empty file gives an empty string.
  if (in.bad()) Fail(Path + ": cannot be read", 2);
  return bytes.str();
}

void WriteHost(const std::string& Path, const std::string& Bytes, bool Secret) {
  // The temporary file sits in the same directory, so rename replaces Path in one step; a leftover
  // from an earlier run is truncated by O_TRUNC.
  const std::string temp = Path + ".upd-pack-tmp";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, Secret ? 0600 : 0644);
  if (fd < 0) Fail(Path + ": cannot be written: " + std::strerror(errno));
  size_t done = 0;
  bool ok = true;
  while (ok && done < Bytes.size()) {
    const ssize_t n = ::write(fd, Bytes.data() + done, Bytes.size() - done);
    // A write that returns zero or fails stops the loop; partial writes go on from done.
    if (n <= 0) ok = false;
    else done += static_cast<size_t>(n);
  }
  ok = ok && ::fsync(fd) == 0;
  // errno is saved before close can change it, and a close failure replaces it only when nothing
  // failed before.
  int error = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && ::rename(temp.c_str(), Path.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    Fail(Path + ": cannot be written: " + std::strerror(error));
  }
}

std::string Shown(const vcl::AnsiString& Ansi) { return win::AnsiToUtf8(Ansi); }

TTempDir::TTempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/upd-pack.XXXXXX";
  // mkdtemp fills in the XXXXXX in place, so pattern ends up holding the created path.
  if (!::mkdtemp(pattern.data())) Fail("cannot make a temporary directory", 2);
  FPath = pattern;
}

TTempDir::~TTempDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing.
  std::filesystem::remove_all(FPath, ec);
}

vcl::AnsiString TTempDir::Windows() const { return win::FromHostPath(FPath) + "\\"; }

}  // namespace updpack
