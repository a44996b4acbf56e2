/*
 * Parses the words after the t command and runs the archive test, printing a line per entry from
 * the checker's callback, then a summary or the failure reason.
 */
#include "tools/upd-7z-test.h"

#include <cstdio>
#include <vector>

#include "platform/CodePages.h"
#include "platform/Paths.h"
#include "sevenzip/ArchiveCheck.h"
#include "tools/Usage.h"

namespace upd7z {

bool ParseTestArguments(int argc, char** argv, int first, TTestOptions& Options, std::string& Why) {
  std::vector<std::string> positional;
  for (int i = first; i < argc; ++i) {
    const std::string a = argv[i];
    // A lone "-" or any word not starting with '-' is positional; -p takes the rest of the word,
    // so "-p" alone gives an empty password.
    if (a.size() < 2 || a[0] != '-')
      positional.push_back(a);
    else if (a.rfind("-p", 0) == 0)
      Options.Password = win::Utf8ToWide(a.substr(2));
    else if (a == "-q")
      Options.Quiet = true;
    else
      return tools::Refuse(Why, "unknown option " + a);
  }
  if (positional.size() != 1) return tools::Refuse(Why, "t needs exactly one archive");
  Options.Archive = positional[0];
  return true;
}

int RunTest(const TTestOptions& Options) {
  sevenzip::TSevenZipCheck check;
  std::printf("Testing archive: %s\n", Options.Archive.c_str());
  if (!Options.Quiet)
    check.OnEntry = [](const std::wstring& Name, bool Ok) {
      std::printf("%-7s%s\n", Ok ? "OK" : "ERROR", win::WideToUtf8(Name).c_str());
    };
  const bool good = check.Check(win::ToWindowsPathW(Options.Archive), Options.Password);
  if (good) {
    std::printf("\nEverything is Ok\nEntries: %d\n", check.Tested());
    return 0;
  }
  // Flushes what stdout already holds before the reason goes to stderr, so both appear in order
  // when they share a terminal or file.
  std::fflush(stdout);
  std::fprintf(stderr, "upd-7z: %s: %s\n", Options.Archive.c_str(),
               win::AnsiToUtf8(check.Error()).c_str());
  // The counts appear only if some entry was reached; a failure before any entry leaves only the
  // reason.
  if (check.Tested() > 0) std::printf("\nEntries: %d, failed: %d\n", check.Tested(), check.Failed());
  return 1;
}

}  // namespace upd7z
