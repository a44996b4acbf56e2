#include "zip/kpMatch.h"

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kp {

namespace {

using View = std::string_view;

// The characters a restricted star may absorb.
struct StarState {
  std::bitset<256> Set;
  bool Negated = false;
  bool operator==(const StarState& O) const { return Set == O.Set && Negated == O.Negated; }
};

struct StarStateHash {
  size_t operator()(const StarState& S) const { return std::hash<std::bitset<256>>()(S.Set) ^ S.Negated; }
};

// Outcomes by pattern tail and name tail, each kept as
// 1 + (star set index << 3 | result); 0 is not known yet.
class Outcomes {
 public:
  explicit Outcomes(size_t Names) : NameLength(Names) {}
  uint32_t& At(size_t PatternTail, size_t NameTail) {
    std::vector<uint32_t>& row = Rows[PatternTail];
    if (row.empty()) row.assign(NameLength + 1, 0);
    return row[NameTail];
  }

 private:
  size_t NameLength;
  std::unordered_map<size_t, std::vector<uint32_t>> Rows;  // few: one per star
};

// One match of one pattern against one name. Every pattern and name a step
// sees is a tail of the two it started with, so a tail's length names it.
// A pattern tail tried against a name tail always ends the same way, with
// the same star set left behind, so each pair is worked out once: without
// that, stars sharing out a name try every way to share it.
struct Search {
  explicit Search(size_t NameLength) : Done(NameLength), Walked(NameLength) {}
  StarState Star;
  std::vector<StarState> States;  // star sets left behind, each once
  std::unordered_map<StarState, uint32_t, StarStateHash> StateIndex;
  Outcomes Done;                  // a pattern tail tried against a name tail
  Outcomes Walked;                // a star's search from a name tail
};

// The index of the present star set among those left behind.
uint32_t Remember(Search& S) {
  if (const auto it = S.StateIndex.find(S.Star); it != S.StateIndex.end()) return it->second;
  const auto index = static_cast<uint32_t>(S.States.size());
  S.StateIndex.emplace(S.Star, index);
  S.States.push_back(S.Star);
  return index;
}

// Character at 1-based position I; past either end a NUL, as at a C string's end.
char At(View S, size_t I) { return I >= 1 && I <= S.size() ? S[I - 1] : '\0'; }

unsigned char Code(char C) { return static_cast<unsigned char>(C); }

AnsiString LowerAscii(AnsiString S) {
  for (char& c : S)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return S;
}

View From(View S, size_t I) { return I <= S.size() ? S.substr(I - 1) : View(); }

void AddRange(StarState& Star, char Low, char High) {
  for (unsigned c = Code(Low); c <= Code(High); ++c) Star.Set.set(c);
}

// Whether the present star's set lets it take C.
bool Allowed(const Search& S, char C) { return !S.Star.Set.any() || S.Star.Negated != S.Star.Set.test(Code(C)); }

int Star(Search& S, View P, View N);
int Pattern(Search& S, View P, View N);

int PatternSteps(Search& S, View P, View N) {
  S.Star = StarState();
  const size_t lenP = P.size();
  const size_t lenN = N.size();
  size_t p = 1;
  size_t n = 1;
  int R = MATCH_UNDECIDED;
  if (P == "*") return MATCH_VALID;
  while (R == MATCH_UNDECIDED && p <= lenP) {
    if (n > lenN) return At(P, p) == '*' && p == lenP ? MATCH_VALID : MATCH_ABORT;
    if (At(P, p) == '*') {
      if (At(P, p + 1) == '<') {
        // A restricted star: read the set its characters must lie in.
        p += 2;
        if (At(P, p) == '!' || At(P, p) == '^') {
          S.Star.Negated = true;
          ++p;
        }
        S.Star.Set.reset();
        while (At(P, p) != '>') {
          if (p > lenP) return MATCH_PATTERN;  // the set is never closed
          if (At(P, p + 1) == '-') {
            AddRange(S.Star, At(P, p), At(P, p + 2));
            p += 3;
          } else {
            S.Star.Set.set(Code(At(P, p)));
            ++p;
          }
        }
        ++p;
      } else {
        S.Star = StarState();
      }
      R = Star(S, From(P, p), From(N, n));
    } else if (At(P, p) == '<') {
      ++p;
      bool negated = false;
      if (At(P, p) == '!' || At(P, p) == '^') {
        negated = true;
        ++p;
      }
      if (At(P, p) == '>') return MATCH_PATTERN;  // an empty set
      const unsigned char c = Code(At(N, n));
      bool found = false;
      while (!found && At(P, p) != '>') {
        if (p > lenP) return MATCH_PATTERN;
        if (At(P, p + 1) == '-') {
          if (p + 2 > lenP || At(P, p + 2) == '>') return MATCH_PATTERN;
          found = c >= Code(At(P, p)) && c <= Code(At(P, p + 2));
          p += 3;
        } else {
          found = c == Code(At(P, p));
          ++p;
        }
      }
      if (negated == found) return MATCH_RANGE;
      if (found) {
        while (At(P, p) != '>') {
          if (p > lenP) return MATCH_PATTERN;
          ++p;
        }
      }
    } else if (At(P, p) != '?' && At(P, p) != At(N, n)) {
      R = MATCH_LITERAL;
    }
    ++p;
    ++n;
  }
  if (R == MATCH_UNDECIDED) return n > lenN ? MATCH_VALID : MATCH_END;
  return R;
}

int Pattern(Search& S, View P, View N) {
  if (const uint32_t known = S.Done.At(P.size(), N.size())) {
    S.Star = S.States[(known - 1) >> 3];
    return static_cast<int>((known - 1) & 7);
  }
  const int R = PatternSteps(S, P, N);
  S.Done.At(P.size(), N.size()) = 1 + (Remember(S) << 3 | static_cast<unsigned>(R));
  return R;
}

// The star's search from a name character equal to the rest's first: the
// rest is tried there, then the star takes that character (if its set lets
// it) and the characters up to the next place the rest may start.
int Walk(Search& S, View Q, View N, size_t m) {
  const bool noSetStar = Q.find("*<") == View::npos;
  const auto startsHere = [&Q](char c) { return Q[0] == c || Q[0] == '<'; };
  std::vector<size_t> chain;  // name tails that end as the last one does
  uint32_t outcome = 0;
  for (;;) {
    const size_t tail = N.size() - m + 1;
    if (const uint32_t known = S.Walked.At(Q.size(), tail)) {
      outcome = known - 1;
      break;
    }
    chain.push_back(tail);
    const int R = Pattern(S, Q, From(N, m));
    int end = MATCH_UNDECIDED;
    if (R == MATCH_ABORT && noSetStar) end = MATCH_ABORT;
    else if (R == MATCH_VALID) end = MATCH_VALID;
    else if (!Allowed(S, N[m - 1])) end = MATCH_ABORT;
    size_t j = m + 1;
    while (end == MATCH_UNDECIDED && j <= N.size() && !startsHere(N[j - 1])) {
      if (!Allowed(S, N[j - 1])) end = MATCH_ABORT;
      ++j;
    }
    if (end == MATCH_UNDECIDED && j > N.size()) end = R;
    if (end != MATCH_UNDECIDED) {
      outcome = Remember(S) << 3 | static_cast<unsigned>(end);
      break;
    }
    m = j;
  }
  for (const size_t tail : chain) S.Walked.At(Q.size(), tail) = outcome + 1;
  S.Star = S.States[outcome >> 3];
  return static_cast<int>(outcome & 7);
}

int Star(Search& S, View P, View N) {
  size_t i = 1;
  size_t j = 1;
  if (!P.empty()) {
    // Stars and the '?'s among them: each '?' takes one name character.
    while ((j <= N.size() && i < P.size() && At(P, i) == '?') || At(P, i) == '*') {
      if (At(P, i) == '?') ++j;
      ++i;
    }
  }
  if (j > N.size()) return MATCH_ABORT;
  if (!P.empty() && i > P.size()) return MATCH_VALID;
  for (; j <= N.size(); ++j) {
    if (!P.empty() && (At(P, i) == At(N, j) || At(P, i) == '<')) return Walk(S, From(P, i), N, j);
    if (!Allowed(S, At(N, j))) return MATCH_ABORT;
  }
  // The rest never found a place to start: only an empty rest matches.
  return P.empty() ? MATCH_VALID : MATCH_UNDECIDED;
}

}  // namespace

int MatchPattern(const AnsiString& Pattern, const AnsiString& Name) {
  const AnsiString P = LowerAscii(Pattern);
  const AnsiString N = LowerAscii(Name);
  Search S(N.size());
  return kp::Pattern(S, P, N);
}

int MatchStar(const AnsiString& Pattern, const AnsiString& Name) {
  const AnsiString P = LowerAscii(Pattern);
  const AnsiString N = LowerAscii(Name);
  Search S(N.size());
  return Star(S, P, N);
}

bool WildcardMatch(const AnsiString& Pattern, const AnsiString& Name) {
  return MatchPattern(Pattern, Name) == MATCH_VALID;
}

}  // namespace kp
