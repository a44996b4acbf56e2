// upd-7z: writes a 7z archive through TSevenZip, or tests one through
// TSevenZipCheck, for maintenance and scripts. Options in the 7z tool's style,
// values attached:
//   upd-7z a [-p{PASSWORD}] [-mx{0|3|5|7|9}] [-ms=on|off] [-r] [-root DIR]
//            [-v{BYTES}] [-sfx[{MODULE}]] [-mhe=on] [-q] ARCHIVE MASK...
//   upd-7z t [-p{PASSWORD}] [-q] ARCHIVE
// Exit status: 0 when the add returned 0 or every entry tested good, 1
// otherwise, 2 for bad usage.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/CodePages.h"
#include "platform/Paths.h"
#include "platform/ThreadAnnotations.h"
#include "rtl/Exceptions.h"
#include "sevenzip/SevenZipVCL.h"
#include "tools/ProgressLine.h"
#include "tools/Usage.h"
#include "tools/upd-7z-test.h"

namespace {

using namespace sevenzip;
using namespace vcl;

// Printed after the reason on bad usage, and before kHelp for --help.
const char* const kUsage =
    "usage: upd-7z a [-p{PASSWORD}] [-mx{0|3|5|7|9}] [-ms=on|off] [-r] [-root DIR]\n"
    "                [-v{BYTES}] [-sfx[{MODULE}]] [-mhe=on] [-q] ARCHIVE MASK...\n"
    "       upd-7z t [-p{PASSWORD}] [-q] ARCHIVE\n";

const char* const kHelp =
    "a  writes a 7z archive through the 7-Zip library (/usr/lib/p7zip/7z.so, or\n"
    "   the file SEVENZIP_LIB names), entries stored relative to -root:\n"
    "  -pPASSWORD     encrypt the entries' data with PASSWORD\n"
    "  -mxN           compression level: 0 store, 3 fast, 5 normal (default), 7, 9\n"
    "  -ms=on|off     solid archive or not (default off)\n"
    "  -r             masks match in sub-directories too\n"
    "  -root DIR      store entries relative to DIR (default: the first mask's\n"
    "                 directory)\n"
    "  -vBYTES        split into numbered volumes of BYTES (k, m, g allowed)\n"
    "  -sfx[MODULE]   a self-extracting archive headed by MODULE (default 7z.sfx\n"
    "                 beside the program)\n"
    "  -mhe=on        encrypt the entry names too\n"
    "  -q             no progress line\n"
    "t  tests a 7z archive as the error report checks its own: every entry's data\n"
    "   and CRC, with the password, nothing written; a line per entry (none with -q)\n"
    "Paths are POSIX (/tmp/x) or Windows (C:/KORA/x); masks use * and ?.\n"
    "Example: upd-7z a -p914 -mx5 -root /tmp/rep/ /tmp/r.7z '/tmp/rep/*.*'\n"
    "         upd-7z t -p914 /tmp/r.7z\n"
    "Exit status: 0 written, or every entry tested good; 1 otherwise (the reason\n"
    "on stderr); 2 bad usage.\n";

// Settings for the a command. Archive, Root, masks and the SFX module are already in Windows form;
// VolumeSize stays 0 unless -v is given.
struct TOptions {
  WideString Password;
  TCompressStrength Strength = NORMAL;
  bool Solid = false;
  bool Recurse = false;
  // Set by -root; it stops Root from being taken from the first mask.
  bool HaveRoot = false;
  WideString Root;
  int32_t VolumeSize = 0;
  bool Sfx = false;
  WideString SfxModule;
  bool EncryptNames = false;
  bool Quiet = false;
  WideString Archive;
  std::vector<WideString> Masks;
};

// A path from the command line in Windows form, kept wide so that no character is lost.
WideString WindowsPath(const std::string& outside) { return win::ToWindowsPathW(outside); }

// Reads decimal digits, then an optional unit: k, m or g (either case) shifts by 10, 20 or 30
// bits, b means bytes, and anything else is refused. At most 12 digits keeps stoull in range. The
// result must be from 1 to 0x7FFFFFFF: "100k" gives 102400, while "2g" gives 2147483648 and is
// refused.
bool ParseVolumeSize(const std::string& text, int32_t& value) {
  if (text.empty()) return false;
  size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  if (digits == 0 || digits > 12) return false;
  uint64_t n = std::stoull(text.substr(0, digits));
  const std::string unit = text.substr(digits);
  if (unit == "k" || unit == "K") n <<= 10;
  else if (unit == "m" || unit == "M") n <<= 20;
  else if (unit == "g" || unit == "G") n <<= 30;
  else if (!unit.empty() && unit != "b" && unit != "B") return false;
  if (n == 0 || n > 0x7FFFFFFFu) return false;
  value = static_cast<int32_t>(n);
  return true;
}

// Returns false on bad usage, with the reason in Why.
bool ParseArguments(int argc, char** argv, TOptions& o, std::string& Why) {
  using tools::Refuse;
  // Only a is accepted here; main sends t to ParseTestArguments instead.
  if (argc < 2) return Refuse(Why, "no command given (a to add, t to test)");
  if (std::string(argv[1]) != "a") return Refuse(Why, std::string("unknown command ") + argv[1]);
  std::vector<std::string> positional;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    // A lone "-" is positional, not an option.
    if (a.size() < 2 || a[0] != '-') {
      positional.push_back(a);
    } else if (a == "-root") {
      if (++i >= argc) return Refuse(Why, "option -root needs a directory");
      o.HaveRoot = true;
      o.Root = WindowsPath(argv[i]);
    } else if (a.rfind("-p", 0) == 0) {
      o.Password = win::Utf8ToWide(a.substr(2));
    } else if (a.rfind("-mx", 0) == 0) {
      const std::string level = a.substr(3);
      if (level == "0") o.Strength = SAVE;
      else if (level == "3") o.Strength = FAST;
      else if (level == "5") o.Strength = NORMAL;
      else if (level == "7") o.Strength = MAXIMUM;
      else if (level == "9") o.Strength = ULTRA;
      else return Refuse(Why, "option -mx takes 0, 3, 5, 7 or 9");
    } else if (a == "-ms=on" || a == "-ms=off") {
      o.Solid = a == "-ms=on";
    } else if (a == "-r") {
      o.Recurse = true;
    } else if (a.rfind("-v", 0) == 0) {
      if (!ParseVolumeSize(a.substr(2), o.VolumeSize))
        return Refuse(Why, "option -v takes a size in bytes from 1 to 2g-1 (k, m, g allowed)");
    } else if (a.rfind("-sfx", 0) == 0) {
      o.Sfx = true;
      o.SfxModule = WindowsPath(a.substr(4));
    } else if (a == "-mhe=on") {
      o.EncryptNames = true;
    } else if (a == "-q") {
      o.Quiet = true;
    } else {
      return Refuse(Why, "unknown option " + a);
    }
  }
  // The first positional word is the archive; every later one is a mask.
  if (positional.size() < 2) return Refuse(Why, "a needs an archive and at least one mask");
  o.Archive = WindowsPath(positional[0]);
  for (size_t i = 1; i < positional.size(); ++i) o.Masks.push_back(WindowsPath(positional[i]));
  if (!o.HaveRoot) {
    // Entries are stored relative to the first mask's directory.
    const size_t slash = o.Masks[0].rfind(L'\\');
    if (slash != WideString::npos) o.Root = o.Masks[0].substr(0, slash + 1);
  }
  return true;
}

std::string Utf8(const WideString& s) { return win::WideToUtf8(s); }

// The progress line; the library reports from its own threads, so every
// field is under FLock. The percentage is of the whole add, so a file that
// starts keeps the last one.
class TProgressLine {
 public:
  explicit TProgressLine(bool Enabled) : FLine(Enabled) {}
  void SetTotal(int64_t total) {
    win::TLock lock(FLock);
    FTotal = total;
  }
  void Start(const WideString& name) {
    win::TLock lock(FLock);
    Show(name);
  }
  void Advance(const WideString& name, int64_t done) {
    win::TLock lock(FLock);
    FDone = done;
    Show(name);
  }
  void End() {
    win::TLock lock(FLock);
    FLine.End();
  }

 private:
  void Show(const WideString& name) REQUIRES(FLock) {
    // Integer percent of the total, capped at 100, and 0 while no total is known: 50 done of 200
    // gives 25.
    const int percent = FTotal > 0 ? static_cast<int>(std::min<int64_t>(FDone * 100 / FTotal, 100)) : 0;
    // Repeated reports with the same percent and file draw nothing.
    if (percent == FLastPercent && name == FLastName) return;
    FLastPercent = percent;
    FLastName = name;
    FLine.Show(percent, Utf8(name));
  }
  win::TMutex FLock;
  tools::TTerminalLine FLine GUARDED_BY(FLock);
  int64_t FTotal GUARDED_BY(FLock) = 0;
  int64_t FDone GUARDED_BY(FLock) = 0;
  int FLastPercent GUARDED_BY(FLock) = -1;
  WideString FLastName GUARDED_BY(FLock);
};

int Run(const TOptions& o) {
  TSevenZip zip(nullptr);
  // The line is drawn only when -q is absent and stderr is a terminal.
  const bool showProgress = !o.Quiet && isatty(STDERR_FILENO);
  TProgressLine line(showProgress);

  zip.SZFileName = o.Archive;
  zip.Password = o.Password;
  // LZMA at the chosen strength; AddRootDir makes entry names relative to Root.
  zip.LZMACompressType = LZMA;
  zip.LZMACompressStrength = o.Strength;
  zip.AddRootDir = o.Root;
  if (o.Solid) zip.AddOptions.Include(AddSolid);
  if (o.Recurse) zip.AddOptions.Include(AddRecurseDirs);
  if (o.EncryptNames) zip.AddOptions.Include(AddEncryptFilename);
  zip.SetVolumeSize(o.VolumeSize);
  if (o.Sfx) {
    if (!o.SfxModule.empty()) zip.SFXModule = o.SfxModule;
    zip.SetSFXCreate(true);
    // Read back after enabling it: false means no usable module, so nothing is added.
    if (!zip.SFXCreate()) {
      std::fprintf(stderr, "upd-7z: SFX module not found or empty: %s\n", Utf8(zip.SFXModule).c_str());
      return 1;
    }
  }
  for (const WideString& mask : o.Masks) zip.Files.Add(mask);

  bool reported = false;  // a message already said why the add failed
  // Sets reported, so the generic failure text after Add is not printed as well; a message without
  // a file name is printed alone.
  zip.OnMessage = [&](TObject*, int32_t, const AnsiString& message, const WideString& name) {
    reported = true;
    line.End();
    if (name.empty())
      std::fprintf(stderr, "upd-7z: %s\n", win::AnsiToUtf8(message).c_str());
    else
      std::fprintf(stderr, "upd-7z: %s: %s\n", win::AnsiToUtf8(message).c_str(), Utf8(name).c_str());
  };
  // The progress callbacks are set only when a line is shown, so quiet or piped runs take no lock.
  if (showProgress) {
    zip.OnPreProgress = [&](TObject*, int64_t total) { line.SetTotal(total); };
    zip.OnAddfile = [&](TObject*, const WideString& name, int64_t) { line.Start(name); };
    // The first count passed is taken as the amount done; the second is ignored.
    zip.OnProgress = [&](TObject*, const WideString& name, int64_t arc, int64_t) { line.Advance(name, arc); };
  }

  int32_t result;
  try {
    result = zip.Add();
  } catch (const EAbort&) {
    line.End();
    std::fprintf(stderr, "upd-7z: cannot write %s: %s\n", Utf8(zip.SZFileName).c_str(),
                 win::AnsiToUtf8(win::SysErrorMessage(zip.LastOSError)).c_str());
    return 1;
  }
  line.End();
  // With no earlier message, the library's result is printed in hex, plus the system error text
  // when LastOSError is set.
  if (result != 0 && !reported)
    std::fprintf(stderr, "upd-7z: the 7-Zip library failed (result 0x%08X)%s\n",
                 static_cast<unsigned>(result),
                 zip.LastOSError ? (": " + win::AnsiToUtf8(win::SysErrorMessage(zip.LastOSError))).c_str() : "");
  return result == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Help is checked before the command, so --help works with a, t or no command.
  if (tools::AsksForHelp(argc, argv)) {
    std::printf("%s%s", kUsage, kHelp);
    return 0;
  }
  TOptions options;
  upd7z::TTestOptions testOptions;
  // "t" picks the test parser; any other first word goes to ParseArguments, which refuses
  // everything but "a".
  const bool test = argc >= 2 && std::string(argv[1]) == "t";
  std::string why;
  const bool parsed = test ? upd7z::ParseTestArguments(argc, argv, 2, testOptions, why)
                            : ParseArguments(argc, argv, options, why);
  if (!parsed) return tools::UsageError("upd-7z", why, kUsage);
  // A vcl::Exception from either command prints its message and exits with 1.
  try {
    return test ? upd7z::RunTest(testOptions) : Run(options);
  } catch (const vcl::Exception& e) {
    std::fprintf(stderr, "upd-7z: %s\n", win::AnsiToUtf8(e.Message()).c_str());
    return 1;
  }
}
