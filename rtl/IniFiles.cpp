#include "rtl/IniFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/CodePages.h"
#include "platform/Host.h"
#include "platform/Paths.h"

namespace vcl {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// One line of the file: its text and its own line end ("\r\n", "\n", or on
// the file's last line "" or a lone "\r"), and what the text says.
struct Line {
  std::string Text, End;
  bool Header = false;    // "[name]"
  bool KeyLine = false;   // "key=value" (not a comment)
  std::string Name;       // section name or key, trimmed
  std::string Upper;      // Name upper-cased: lookups disregard case
  std::string Value;      // trimmed, one pair of enclosing quotes removed
};

Line MakeLine(std::string text, std::string end) {
  Line line;
  line.Text = std::move(text);
  line.End = std::move(end);
  std::string_view t = TrimBlanks(line.Text);
  if (!t.empty() && t.front() == '[') {
    size_t close = t.find(']');
    line.Header = true;
    line.Name = TrimBlanks(t.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
  } else if (size_t eq = t.find('='); eq != std::string_view::npos && t.front() != ';') {
    line.KeyLine = true;
    line.Name = TrimBlanks(t.substr(0, eq));
    std::string_view v = TrimBlanks(t.substr(eq + 1));
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
      v = v.substr(1, v.size() - 2);
    line.Value = v;
  }
  if (line.Header || line.KeyLine) line.Upper = win::AnsiUpperCase(line.Name);
  return line;
}

// A line end for a line that is to be followed by a new one: the LF after a
// lone CR (which would otherwise join the new line to it), a whole CR LF
// after text that has none.
void EndLine(Line& l) {
  if (l.End.empty() || l.End == "\r") l.End = "\r\n";
}

// A new line whose text a fresh reading of the bytes would take otherwise
// (a line end inside it, a CR at its end, a key that reads as a header):
// the edit is then followed by a fresh reading.
bool ReadsAsWritten(const Line& l, bool header) {
  return l.Text.find('\n') == std::string::npos && (l.Text.empty() || l.Text.back() != '\r') &&
         l.Header == header;
}

// The file's lines, in blocks: the lines before the first section header,
// then one block per header, the header first. Nothing is normalised: a write
// edits its own line and leaves all others as they are, and an edit changes
// only the block it touches, so a batch of edits costs no more than its lines.
struct Profile {
  std::vector<std::vector<Line>> Blocks{1};  // Blocks[0] has no header
  // Upper-cased section name -> the first block of that name.
  std::unordered_map<std::string, size_t> First;

  static Profile Parse(std::string_view bytes) {
    Profile p;
    for (size_t pos = 0; pos < bytes.size();) {
      size_t nl = bytes.find('\n', pos);
      size_t end = nl == std::string_view::npos ? bytes.size() : nl + 1;
      size_t textEnd = nl == std::string_view::npos ? end : nl;
      if (textEnd > pos && bytes[textEnd - 1] == '\r') --textEnd;
      Line line = MakeLine(std::string(bytes.substr(pos, textEnd - pos)), std::string(bytes.substr(textEnd, end - textEnd)));
      if (line.Header) p.Blocks.emplace_back();
      p.Blocks.back().push_back(std::move(line));
      pos = end;
    }
    p.Index();
    return p;
  }
  void Index() {
    First.clear();
    for (size_t b = 1; b < Blocks.size(); ++b) First.emplace(Blocks[b][0].Upper, b);
  }
  std::string Bytes() const {
    std::string out;
    for (const auto& block : Blocks)
      for (const Line& l : block) out.append(l.Text).append(l.End);
    return out;
  }

  // The first block of the section, or -1.
  int FindSection(std::string_view section) const {
    auto it = First.find(win::AnsiUpperCase(TrimBlanks(section)));
    return it == First.end() ? -1 : static_cast<int>(it->second);
  }
  // The key's first line in block Block (-1: none), or -1.
  int FindKey(int block, std::string_view key) const {
    if (block < 0) return -1;
    const std::string upper = win::AnsiUpperCase(TrimBlanks(key));
    const auto& lines = Blocks[block];
    for (size_t i = 1; i < lines.size(); ++i)
      if (lines[i].KeyLine && lines[i].Upper == upper) return static_cast<int>(i);
    return -1;
  }
  const Line* Find(std::string_view section, std::string_view key) const {
    const int b = FindSection(section);
    const int k = FindKey(b, key);
    return k < 0 ? nullptr : &Blocks[b][k];
  }
  Line* LastLine() {
    for (auto b = Blocks.rbegin(); b != Blocks.rend(); ++b)
      if (!b->empty()) return &b->back();
    return nullptr;
  }
};

// Each edit works on the lines as the edits before it left them, exactly as a
// write on its own works on the file. False when nothing changed.
bool ApplyWrite(Profile& p, std::string_view section, std::string_view ident, const AnsiString& value) {
  section = TrimBlanks(section);
  ident = TrimBlanks(ident);
  // Built by appending: GCC's -O3 warns falsely (-Wrestrict) on operator+ chains here.
  auto keyLine = [&value](std::string_view name) {
    std::string text;
    text.reserve(name.size() + 1 + value.size());
    text.append(name).append("=").append(value);
    return text;
  };
  bool plain = true;
  const int b = p.FindSection(section);
  const int k = p.FindKey(b, ident);
  if (k >= 0) {
    // The line keeps the key as written there and its own line end.
    Line& l = p.Blocks[b][k];
    l = MakeLine(keyLine(l.Name), l.End);
    plain = ReadsAsWritten(l, false);
  } else if (b >= 0) {
    // After the section's last non-blank line, so a blank line before the next
    // section stays where it is.
    auto& lines = p.Blocks[b];
    size_t last = 0;
    for (size_t i = 1; i < lines.size(); ++i)
      if (!TrimBlanks(lines[i].Text).empty()) last = i;
    EndLine(lines[last]);
    auto added = lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(last) + 1, MakeLine(keyLine(ident), "\r\n"));
    plain = ReadsAsWritten(*added, false);
  } else {
    if (Line* l = p.LastLine()) EndLine(*l);
    std::string header = "[";
    header.append(section).append("]");
    std::vector<Line> block;
    block.push_back(MakeLine(std::move(header), "\r\n"));
    block.push_back(MakeLine(keyLine(ident), "\r\n"));
    plain = ReadsAsWritten(block[0], true) && ReadsAsWritten(block[1], false);
    p.Blocks.push_back(std::move(block));
    p.First.emplace(p.Blocks.back()[0].Upper, p.Blocks.size() - 1);
  }
  if (!plain) p = Profile::Parse(p.Bytes());
  return true;
}

bool ApplyEraseSection(Profile& p, std::string_view section) {
  // Every section of that name goes.
  const std::string upper = win::AnsiUpperCase(TrimBlanks(section));
  const size_t before = p.Blocks.size();
  p.Blocks.erase(std::remove_if(p.Blocks.begin() + 1, p.Blocks.end(),
                                [&upper](const std::vector<Line>& block) { return block[0].Upper == upper; }),
                 p.Blocks.end());
  if (p.Blocks.size() == before) return false;
  p.Index();
  return true;
}

bool ApplyDeleteKey(Profile& p, std::string_view section, std::string_view ident) {
  const int b = p.FindSection(section);
  const int k = p.FindKey(b, ident);
  if (k < 0) return false;
  p.Blocks[b].erase(p.Blocks[b].begin() + k);
  return true;
}

// The file's bytes; none when it is absent. False when it is there but
// cannot be read (no permission, a directory, an I/O error): its content is
// unknown, so nothing may be written over it.
bool LoadBytes(const AnsiString& fileName, std::string& bytes) {
  bytes.clear();
  const int fd = open(win::ToHostPath(fileName).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR;
  char buffer[65536];
  bool ok = true;
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  if (!ok) bytes.clear();
  return ok;
}

// For reads: a file that cannot be read reads as empty, as Windows has it.
std::string ReadableBytes(const AnsiString& fileName) {
  std::string bytes;
  LoadBytes(fileName, bytes);
  return bytes;
}

[[noreturn]] void ReadError(const AnsiString& fileName) { throw Exception("Unable to read " + fileName); }

// For edits: the file as it is, or an exception when it cannot be read.
std::string BytesToEdit(const AnsiString& fileName) {
  std::string bytes;
  if (!LoadBytes(fileName, bytes)) ReadError(fileName);
  return bytes;
}

[[noreturn]] void WriteError(const AnsiString& fileName) { throw Exception("Unable to write to " + fileName); }

bool WriteAll(int fd, const std::string& bytes) {
  for (size_t done = 0; done < bytes.size();) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Replaces the file in one step: the new content goes to a temporary file
// beside it, reaches the disk, and is renamed over the old one. A crash at any
// moment leaves either the old or the new file, never a torn one.
void Save(const AnsiString& fileName, const std::string& bytes) {
  std::string target = win::ToHostPath(fileName);
  struct stat st;
  bool existed = stat(target.c_str(), &st) == 0;
  if (existed && (S_ISDIR(st.st_mode) || (st.st_mode & S_IWUSR) == 0)) WriteError(fileName);
  // Write through a link to the file it names, not over the link.
  char real[PATH_MAX];
  if (existed && realpath(target.c_str(), real)) target = real;
  size_t slash = target.rfind('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  std::string name = slash == std::string::npos ? target : target.substr(slash + 1);

  static std::atomic<unsigned> counter{0};
  std::string temp;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temp = dir + "/." + name + "." + std::to_string(getpid()) + "." + std::to_string(counter++) + ".tmp";
    fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) WriteError(fileName);
  bool ok = WriteAll(fd, bytes);
  if (ok && existed) {
    ok = fchmod(fd, st.st_mode & 07777) == 0;
    if (fchown(fd, st.st_uid, st.st_gid) != 0) {
      // Another owner cannot be kept without privileges; the content matters more.
    }
  }
  ok = ok && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  ok = ok && rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) {
    unlink(temp.c_str());
    WriteError(fileName);
  }
  // The temporary file came and went before: the directory is read again.
  win::host::NoteCreated(target, {});
  // The rename itself must reach the disk too.
  if (int d = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); d >= 0) {
    fsync(d);
    close(d);
  }
}

}  // namespace

// The lines of a TIniFile's file, as its class names them.
struct TIniFile::TProfile : Profile {
  TProfile() = default;
  explicit TProfile(Profile p) : Profile(std::move(p)) {}
};

TIniFile::TIniFile(const AnsiString& FileName) : FFileName(FileName) {}

bool TIniFile::Apply(TProfile& P, const TEdit& E) {
  switch (E.Kind) {
    case TEdit::ekWrite: return ApplyWrite(P, E.Section, E.Ident, E.Value);
    case TEdit::ekDeleteKey: return ApplyDeleteKey(P, E.Section, E.Ident);
    case TEdit::ekEraseSection: return ApplyEraseSection(P, E.Section);
  }
  return false;
}

TIniFile::TProfile TIniFile::CurrentProfile() const {
  TProfile p(Profile::Parse(ReadableBytes(FFileName)));
  for (const TEdit& e : FPending) Apply(p, e);
  return p;
}

void TIniFile::Edit(TEdit Edit) {
  if (FUpdateCount > 0) {
    FPending.push_back(std::move(Edit));
    return;
  }
  TProfile p(Profile::Parse(BytesToEdit(FFileName)));
  if (Apply(p, Edit)) Save(FFileName, p.Bytes());
}

void TIniFile::BeginUpdate() {
  // Refused before anything is collected: the caller must not do the work
  // its writes would record when they cannot land.
  if (FUpdateCount == 0) BytesToEdit(FFileName);
  ++FUpdateCount;
}

void TIniFile::EndUpdate() {
  if (FUpdateCount == 0 || --FUpdateCount > 0) return;
  std::vector<TEdit> pending = std::move(FPending);
  FPending.clear();
  if (pending.empty()) return;
  // Read the file now, not at BeginUpdate: what others wrote meanwhile stays.
  TProfile p(Profile::Parse(BytesToEdit(FFileName)));
  bool changed = false;
  for (const TEdit& e : pending) changed = Apply(p, e) || changed;
  if (changed) Save(FFileName, p.Bytes());
}

void TIniFile::CancelUpdate() {
  FUpdateCount = 0;
  FPending.clear();
}

AnsiString TIniFile::ReadString(const AnsiString& Section, const AnsiString& Ident,
                                const AnsiString& Default) const {
  const TProfile p = CurrentProfile();
  const Line* key = p.Find(Section, Ident);
  return key ? AnsiString(key->Value) : Default;
}

int32_t TIniFile::ReadInteger(const AnsiString& Section, const AnsiString& Ident, int32_t Default) const {
  int32_t value = Default;
  return TryStrToInt(ReadString(Section, Ident, ""), value) ? value : Default;
}

bool TIniFile::ReadBool(const AnsiString& Section, const AnsiString& Ident, bool Default) const {
  return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TIniFile::WriteString(const AnsiString& Section, const AnsiString& Ident, const AnsiString& Value) {
  Edit({TEdit::ekWrite, Section, Ident, Value});
}

void TIniFile::WriteInteger(const AnsiString& Section, const AnsiString& Ident, int32_t Value) {
  WriteString(Section, Ident, IntToStr(Value));
}

void TIniFile::WriteBool(const AnsiString& Section, const AnsiString& Ident, bool Value) {
  WriteString(Section, Ident, Value ? "1" : "0");
}

namespace {

void KeysOf(const Profile& p, const AnsiString& Section, TStrings* Strings, bool WithValues) {
  Strings->Clear();
  const int b = p.FindSection(Section);
  if (b < 0) return;
  for (const Line& l : p.Blocks[b])
    if (l.KeyLine) Strings->Add(WithValues ? AnsiString(l.Name) + "=" + AnsiString(l.Value) : AnsiString(l.Name));
}

}  // namespace

void TIniFile::ReadSection(const AnsiString& Section, TStrings* Strings) const {
  KeysOf(CurrentProfile(), Section, Strings, false);
}

void TIniFile::ReadSections(TStrings* Strings) const {
  Strings->Clear();
  const TProfile p = CurrentProfile();
  for (size_t b = 1; b < p.Blocks.size(); ++b) Strings->Add(AnsiString(p.Blocks[b][0].Name));
}

void TIniFile::ReadSectionValues(const AnsiString& Section, TStrings* Strings) const {
  KeysOf(CurrentProfile(), Section, Strings, true);
}

bool TIniFile::SectionExists(const AnsiString& Section) const {
  const TProfile p = CurrentProfile();
  const int b = p.FindSection(Section);
  if (b < 0) return false;
  for (const Line& l : p.Blocks[b])
    if (l.KeyLine) return true;
  return false;
}

bool TIniFile::ValueExists(const AnsiString& Section, const AnsiString& Ident) const {
  return CurrentProfile().Find(Section, Ident) != nullptr;
}

void TIniFile::EraseSection(const AnsiString& Section) { Edit({TEdit::ekEraseSection, Section, "", ""}); }

void TIniFile::DeleteKey(const AnsiString& Section, const AnsiString& Ident) {
  Edit({TEdit::ekDeleteKey, Section, Ident, ""});
}

}  // namespace vcl

namespace vcl {

// The file's lines and, for the reads, each section's keys at hand: the first
// section of a name and the first key of a name in it, as TIniFile finds them.
struct TMemIniFile::TData {
  Profile Lines;
  std::unordered_map<std::string, const Line*> Keys;  // "SECTION\nKEY", upper-cased
};

namespace {

std::string KeyOf(std::string_view Section, std::string_view Ident) {
  std::string key = win::AnsiUpperCase(TrimBlanks(Section));
  key.append("\n").append(win::AnsiUpperCase(TrimBlanks(Ident)));
  return key;
}

}  // namespace

TMemIniFile::TMemIniFile(const AnsiString& FileName) : F(std::make_unique<TData>()) {
  F->Lines = Profile::Parse(ReadableBytes(FileName));
  for (const auto& [upper, b] : F->Lines.First)
    for (const Line& l : F->Lines.Blocks[b])
      if (l.KeyLine) F->Keys.emplace(KeyOf(upper, l.Upper), &l);
}

TMemIniFile::~TMemIniFile() = default;

AnsiString TMemIniFile::ReadString(const AnsiString& Section, const AnsiString& Ident,
                                   const AnsiString& Default) const {
  auto it = F->Keys.find(KeyOf(Section, Ident));
  return it == F->Keys.end() ? Default : AnsiString(it->second->Value);
}

int32_t TMemIniFile::ReadInteger(const AnsiString& Section, const AnsiString& Ident, int32_t Default) const {
  int32_t value = Default;
  return TryStrToInt(ReadString(Section, Ident, ""), value) ? value : Default;
}

bool TMemIniFile::ReadBool(const AnsiString& Section, const AnsiString& Ident, bool Default) const {
  return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TMemIniFile::ReadSection(const AnsiString& Section, TStrings* Strings) const {
  KeysOf(F->Lines, Section, Strings, false);
}

}  // namespace vcl
