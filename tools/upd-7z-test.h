#pragma once
// upd-7z t: tests a 7z archive through TSevenZipCheck, in the 7z tool's style:
// a line per entry (unless -q), then a summary; the reason for a failure on
// stderr.
#include <string>

namespace upd7z {

struct TTestOptions {
  std::wstring Password;
  bool Quiet = false;
  std::string Archive;  // as given: a POSIX or Windows path
};

// The arguments after "t"; false on bad usage, with the reason in Why.
bool ParseTestArguments(int argc, char** argv, int first, TTestOptions& Options, std::string& Why);
// 0 when every entry tests good, 1 otherwise.
int RunTest(const TTestOptions& Options);

}  // namespace upd7z
