#pragma once
// The tools' command lines: --help prints the whole text on stdout and exits 0;
// bad usage says what was wrong, then the short usage, on stderr, exit 2.
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

namespace tools {

// Keeps why the arguments were refused; false, for the parser to return.
inline bool Refuse(std::string& Why, std::string Text) {
  Why = std::move(Text);
  return false;
}

// --help anywhere before "--", or -h alone.
inline bool AsksForHelp(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "-h") == 0) return true;
  for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i)
    if (std::strcmp(argv[i], "--help") == 0) return true;
  return false;
}

inline int UsageError(const char* Tool, const std::string& Why, const char* Usage) {
  std::fprintf(stderr, "%s: %s\n%sTry '%s --help' for more.\n", Tool, Why.c_str(), Usage, Tool);
  return 2;
}

}  // namespace tools
