// upd-unzip: lists, tests or extracts a ZIP archive through TVCLUnZip, in the
// unzip tool's option style:
//   upd-unzip [-l | -t] [-P PASSWORD] [-d DESTDIR] [-r] [-R ROOTDIR] [-o | -n] [-q]
//             ARCHIVE [PATTERN...]
// Exit status: 0 when every selected entry was extracted, tested sound (or
// listed), 1 when some were skipped or failed or the end record disagrees
// with the central directory (or does not lead to it), 2 when the archive
// could not be read or the usage was wrong.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/CodePages.h"
#include "platform/Paths.h"
#include "rtl/Exceptions.h"
#include "tools/ProgressLine.h"
#include "tools/Usage.h"
#include "tools/upd-unzip-list.h"
#include "zip/VCLUnZip.h"
#include "zip/ZipUI.h"

namespace {

using namespace kp;
using namespace vcl;

const char* const kUsage =
    "usage: upd-unzip [-l | -t] [-P PASSWORD] [-d DESTDIR] [-r] [-R ROOTDIR] [-o | -n] [-q]\n"
    "                 ARCHIVE [PATTERN...]\n";

const char* const kHelp =
    "Lists, tests or extracts a ZIP archive, an update package (*.Ov9) too, with\n"
    "the station's own ZIP reader: Zip64, traditional and WinZip AES encryption,\n"
    "Stored, Deflate, Deflate64, BZip2, LZMA, XZ, Zstandard and the legacy methods;\n"
    "split sets name.001, ... or name.z01, ... name.zip. Paths are POSIX (/tmp/x)\n"
    "or Windows (C:/KORA/x).\n"
    "  -l           list the entries (names in UTF-8; '*' marks encrypted ones)\n"
    "  -t           test: decrypt, decode and check every selected entry, write nothing\n"
    "  -P PASSWORD  password of encrypted entries\n"
    "  -d DESTDIR   extract into DESTDIR (default: the current directory)\n"
    "  -r           recreate the directories stored in the archive\n"
    "  -R ROOTDIR   drop the leading stored directory ROOTDIR from the names\n"
    "  -o           overwrite existing files without asking\n"
    "  -n           never overwrite (the default when standard input is not a\n"
    "               terminal; otherwise each file is asked for)\n"
    "  -q           no progress line\n"
    "  PATTERN      extract only the entries that match (wildcards * and ?)\n"
    "Example: upd-unzip -r -P secret -d /tmp/out update.Ov9\n"
    "Exit status: 0 every selected entry extracted (or listed, or tested sound), 1 some\n"
    "skipped or failed or the archive's directory is damaged (reasons on stderr), 2 the\n"
    "archive could not be read or bad usage.\n";

struct TOptions {
  bool List = false;
  bool Test = false;
  bool HavePassword = false;
  std::string Password;  // as given (UTF-8)
  bool HaveDest = false;
  std::string Dest;
  bool Recreate = false;
  bool HaveRoot = false;
  std::string Root;
  bool Always = false;
  bool Never = false;
  bool Quiet = false;
  std::string Archive;
  std::vector<std::string> Patterns;
};

// Returns false on bad usage, with the reason in Why. Options may follow the
// archive, as with unzip; "--" ends them. Flags may be bundled (-qo); a value
// follows its letter directly (-Psecret) or as the next argument.
bool ParseArguments(int argc, char** argv, TOptions& o, std::string& Why) {
  using tools::Refuse;
  std::vector<std::string> positional;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (!options || a.size() < 2 || a[0] != '-') {
      positional.push_back(a);
      continue;
    }
    if (a == "--") {
      options = false;
      continue;
    }
    for (size_t k = 1; k < a.size(); ++k) {
      const char letter = a[k];
      if (letter == 'P' || letter == 'd' || letter == 'R') {
        std::string value;
        if (k + 1 < a.size()) value = a.substr(k + 1);
        else if (i + 1 < argc) value = argv[++i];
        else return Refuse(Why, std::string("option -") + letter + " needs a value");
        if (letter == 'P') {
          o.HavePassword = true;
          o.Password = value;
        } else if (letter == 'd') {
          // An empty DestDir would mean the drive's root.
          if (value.empty()) return Refuse(Why, "option -d needs a directory");
          o.HaveDest = true;
          o.Dest = value;
        } else {
          o.HaveRoot = true;
          o.Root = value;
        }
        break;
      }
      switch (letter) {
        case 'l': o.List = true; break;
        case 't': o.Test = true; break;
        case 'r': o.Recreate = true; break;
        case 'o': o.Always = true; break;
        case 'n': o.Never = true; break;
        case 'q': o.Quiet = true; break;
        default: return Refuse(Why, std::string("unknown option -") + letter);
      }
    }
  }
  if (positional.empty()) return Refuse(Why, "no archive given");
  if (o.Always && o.Never) return Refuse(Why, "-o and -n exclude each other");
  if (o.List && o.Test) return Refuse(Why, "-l and -t exclude each other");
  o.Archive = positional[0];
  o.Patterns.assign(positional.begin() + 1, positional.end());
  return true;
}

// A path from the command line in Windows form; a relative one is made
// absolute, so that the component never sees a path it would put under the
// drive's root.
AnsiString WindowsPath(const std::string& outside) {
  const bool drive = outside.size() >= 2 && outside[1] == ':';
  return drive ? win::ToWindowsPath(outside) : win::FromHostPath(outside);
}

std::string Shown(const AnsiString& storedPath) { return updunzip::ShownPath(storedPath); }

// The progress line: percent of the whole extraction and the file being written.
class TProgressLine {
 public:
  explicit TProgressLine(bool enabled) : FEnabled(enabled), FLine(enabled) {}
  void File(const AnsiString& name) {
    if (!FEnabled) return;  // quiet, or no terminal: nothing to draw
    FName = Shown(name);
    FLine.Show(FPercent, FName);
  }
  void Percent(int percent) {
    if (!FEnabled || percent == FPercent) return;
    FPercent = percent;
    FLine.Show(FPercent, FName);
  }
  // Clears the line before other output.
  void End() { FLine.End(); }

 private:
  bool FEnabled;
  tools::TTerminalLine FLine;
  int FPercent = -1;
  std::string FName;
};

// The component's message boxes ("Unknown Compression Method", the inflate
// out-of-memory box) become lines on stderr naming the entry at hand.
class TConsoleUI : public TZipUI {
 public:
  explicit TConsoleUI(TProgressLine& line) : FLine(line) {}
  int MessageBox(const AnsiString& Text, const AnsiString& Caption, unsigned Flags) override {
    FLine.End();
    std::fprintf(stderr, "upd-unzip: %s%s: %s\n", Entry.empty() ? "" : (Shown(Entry) + ": ").c_str(),
                 win::AnsiToUtf8(Caption).c_str(), win::AnsiToUtf8(Text).c_str());
    return (Flags & 0x0F) == MB_YESNO ? IDNO : (Flags & 0x0F) == MB_OKCANCEL ? IDCANCEL : IDOK;
  }
  AnsiString Entry;

 private:
  TProgressLine& FLine;
};

// Asks on the terminal whether to replace an existing file: yes, no, all, none.
class TOverwriteQuestion {
 public:
  bool Ask(const AnsiString& path) {
    if (FAnswerAll) return FAll;
    for (;;) {
      std::fprintf(stderr, "replace %s? [y]es, [n]o, [A]ll, [N]one: ", win::ToHostPath(path).c_str());
      std::fflush(stderr);
      char line[64];
      if (!std::fgets(line, sizeof line, stdin)) {  // end of input: keep what exists
        std::fputc('\n', stderr);
        FAnswerAll = true;
        FAll = false;
        return false;
      }
      switch (line[0]) {
        case 'y': return true;
        case 'n': return false;
        case 'A': FAnswerAll = FAll = true; return true;
        case 'N': FAnswerAll = true; FAll = false; return false;
        default: break;
      }
    }
  }

 private:
  bool FAnswerAll = false;
  bool FAll = false;
};

// The password as given is tried in the ANSI code page first (as the station
// itself would type it); should an entry refuse it and the UTF-8 bytes differ,
// they are offered once for that entry.
class TPasswords {
 public:
  explicit TPasswords(const std::string& utf8) {
    FCandidates.push_back(win::Utf8ToAnsi(utf8));
    if (utf8 != FCandidates[0]) FCandidates.push_back(utf8);
  }
  const AnsiString& First() const { return FCandidates[0]; }
  void BadPassword(int index, AnsiString& password) {
    if (index != FIndex) {
      FIndex = index;
      FTried.clear();
    }
    FTried.push_back(password);
    for (const AnsiString& c : FCandidates)
      if (std::find(FTried.begin(), FTried.end(), c) == FTried.end()) {
        password = c;
        return;
      }
  }

 private:
  std::vector<AnsiString> FCandidates;
  std::vector<AnsiString> FTried;
  int FIndex = -1;
};

// Patterns no entry answers to are worth a line of their own: the operator
// otherwise sees nothing happen. The component says which select nothing.
int ReportUnmatched(const TVCLUnZip& zip, const TStringList& patterns) {
  int unmatched = 0;
  for (int p = 0; p < patterns.Count(); ++p) {
    if (zip.PatternSelectsAny(patterns.Get(p))) continue;
    std::fprintf(stderr, "upd-unzip: no entry matches %s\n", win::AnsiToUtf8(patterns.Get(p)).c_str());
    ++unmatched;
  }
  return unmatched;
}

// An end record that disagrees with the central directory may hide entries:
// worth a line and a failing status, even when all that was read went well.
// So may a central directory that is not where the end record says: the
// entries then come from the local headers, as unzip also warns.
bool DirectoryTrusted(const TVCLUnZip& zip, const TOptions& o) {
  if (zip.DirectoryRebuilt()) {
    std::fprintf(stderr,
                 "upd-unzip: %s: the central directory is not where the end record says; "
                 "the entries were read from their local headers\n",
                 o.Archive.c_str());
    return false;
  }
  if (zip.DirectoryWarning().empty()) return true;
  std::fprintf(stderr, "upd-unzip: %s: %s\n", o.Archive.c_str(), win::AnsiToUtf8(zip.DirectoryWarning()).c_str());
  return false;
}

// Where the files go and which entries are taken.
void SetDestinationAndSelection(TVCLUnZip& zip, const TOptions& o, TStringList& patterns) {
  zip.SetTestOnly(o.Test);
  zip.SetDestDir(o.HaveDest ? WindowsPath(o.Dest) : AnsiString(win::GetCurrentDir()));
  if (zip.DestDir().empty()) zip.SetDestDir("\\.");  // "/" given: the root, spelled non-empty
  zip.SetRecreateDirs(o.Recreate);
  if (o.HaveRoot) zip.SetRootDir(win::ToWindowsPath(o.Root));
  for (const std::string& p : o.Patterns) patterns.Add(win::ToWindowsPath(p));
  zip.SetDoAll(patterns.Count() == 0);
  zip.SetFilesList(&patterns);
}

// -o, -n, or the question on the terminal (never without one).
void SetOverwrite(TVCLUnZip& zip, const TOptions& o, TProgressLine& line, TOverwriteQuestion& question) {
  if (o.Always) {
    zip.SetOverwriteMode(Always);
  } else if (o.Never || !isatty(STDIN_FILENO)) {
    zip.SetOverwriteMode(Never);
  } else {
    zip.SetOverwriteMode(Prompt);
    zip.OnPromptForOverwrite = [&](TObject*, bool& overWriteIt, int, AnsiString& name) {
      line.End();
      overWriteIt = question.Ask(name);
    };
  }
}

// The events that show: the progress line, the entries tested, skipped and failed.
void ReportEvents(TVCLUnZip& zip, const TOptions& o, TProgressLine& line, TConsoleUI& ui, int& selected) {
  zip.OnStartUnZipInfo = [&](TObject*, int numFiles, Comp, bool&) { selected = numFiles; };
  zip.OnStartUnZip = [&](TObject*, int index, const AnsiString&, bool&) {
    const TZipHeaderInfo& e = zip.Entry(index);
    ui.Entry = e.Directory() + e.FileName();
    line.File(ui.Entry);
  };
  // -t: one line per sound entry, as unzip -t writes them.
  if (o.Test && !o.Quiet)
    zip.OnEndUnZip = [&](TObject*, int index, const AnsiString&) {
      line.End();
      const TZipHeaderInfo& e = zip.Entry(index);
      std::printf("    testing: %-40s OK\n", Shown(e.Directory() + e.FileName()).c_str());
    };
  zip.OnTotalPercentDone = [&](TObject*, int percent) { line.Percent(percent); };
  zip.OnSkippingFile = [&](TObject*, TSkipReason reason, const AnsiString& name, int) {
    line.End();
    std::fflush(stdout);
    if (reason == srFileOpenError) {  // the component names the entry and says why
      std::fprintf(stderr, "upd-unzip: skipped %s\n", win::AnsiToUtf8(zip.SkipMessage()).c_str());
      return;
    }
    const char* why = reason == srNoOverwrite ? "exists, not replaced"
                      : o.HavePassword ? "wrong password" : "encrypted, no password given (-P)";
    std::fprintf(stderr, "upd-unzip: skipped %s: %s\n", Shown(name).c_str(), why);
  };
  zip.OnBadCRC = [&](TObject*, int calc, int stored, int index) {
    line.End();
    const TZipHeaderInfo& e = zip.Entry(index);
    // An AES entry fails on its authentication code (AE-2 stores no CRC).
    const std::string what =
        e.IsAes() && (e.AesVersion == 2 || static_cast<unsigned>(calc) == static_cast<unsigned>(stored))
            ? std::string("authentication code does not match")
            : Format("CRC error (computed %08x, stored %08x)", static_cast<unsigned>(calc), static_cast<unsigned>(stored));
    if (o.Test)
      std::printf("    testing: %-40s %s\n", Shown(e.Directory() + e.FileName()).c_str(), what.c_str());
    else
      std::fprintf(stderr, "upd-unzip: failed %s: %s, file removed\n", Shown(e.Directory() + e.FileName()).c_str(),
                   what.c_str());
  };
}

// The exit status, after the lines on unmatched patterns and a doubtful
// directory (and -t's summary, as unzip -t ends).
int Status(const TVCLUnZip& zip, const TOptions& o, const TStringList& patterns, int extracted, int selected) {
  const int unmatched = ReportUnmatched(zip, patterns);
  const bool trusted = DirectoryTrusted(zip, o);
  const bool sound = extracted == selected && unmatched == 0;
  if (o.Test) {
    std::fflush(stderr);
    if (sound && trusted)
      std::printf("No errors detected in compressed data of %s.\n", o.Archive.c_str());
    else
      std::printf("At least one error was detected in %s.\n", o.Archive.c_str());
  }
  return sound && trusted ? 0 : 1;
}

int Extract(TVCLUnZip& zip, const TOptions& o) {
  TProgressLine line(!o.Quiet && isatty(STDERR_FILENO));
  TConsoleUI ui(line);
  SetZipUI(&ui);
  struct TRestoreUI {
    ~TRestoreUI() { SetZipUI(nullptr); }
  } restoreUI;

  TStringList patterns;
  SetDestinationAndSelection(zip, o, patterns);
  TOverwriteQuestion question;
  SetOverwrite(zip, o, line, question);
  TPasswords passwords(o.Password);
  zip.SetPassword(passwords.First());
  zip.OnBadPassword = [&](TObject*, int index, AnsiString& password) { passwords.BadPassword(index, password); };
  int selected = 0;
  ReportEvents(zip, o, line, ui, selected);

  int extracted;
  try {
    extracted = zip.UnZip();
  } catch (...) {
    line.End();
    throw;
  }
  line.End();
  return Status(zip, o, patterns, extracted, selected);
}

int Run(const TOptions& o) {
  TVCLUnZip zip(nullptr);
  zip.SetDoProcessMessages(false);
  zip.SetZipName(WindowsPath(o.Archive));
  if (o.List) {
    zip.OpenArchive();
    updunzip::PrintListing(zip, stdout);
    zip.CloseArchive();
    std::fflush(stdout);
    return DirectoryTrusted(zip, o) ? 0 : 1;
  }
  return Extract(zip, o);
}

}  // namespace

int main(int argc, char** argv) {
  if (tools::AsksForHelp(argc, argv)) {
    std::printf("%s%s", kUsage, kHelp);
    return 0;
  }
  TOptions options;
  std::string why;
  if (!ParseArguments(argc, argv, options, why)) return tools::UsageError("upd-unzip", why, kUsage);
  try {
    return Run(options);
  } catch (const vcl::Exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "upd-unzip: %s: %s\n", options.Archive.c_str(), win::AnsiToUtf8(e.Message()).c_str());
    return 2;
  }
}
