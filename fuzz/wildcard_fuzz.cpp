// libFuzzer target: the wildcard matcher on any pattern and name. The input
// is the pattern, a NUL, then the name. Beyond "no crash": a pattern without
// wildcard or set characters matches exactly the names equal to it without
// regard to ASCII case, and "*" matches everything.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "zip/kpMatch.h"

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool SameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string input(reinterpret_cast<const char*>(Data), Size);
  const size_t cut = input.find('\0');
  const std::string pattern = input.substr(0, cut);
  const std::string name = cut == std::string::npos ? std::string() : input.substr(cut + 1);
  if (pattern.size() > 4096 || name.size() > 4096) return 0;
  const bool match = kp::WildcardMatch(pattern, name);
  if (pattern.find_first_of("*?<>[]!^\\") == std::string::npos && !pattern.empty() && match != SameText(pattern, name))
    std::abort();
  if (!kp::WildcardMatch("*", name)) std::abort();
  return 0;
}
