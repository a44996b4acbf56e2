// upd-pack: support's tool for update packages.
//   upd-pack keygen [-W] [-f] PUBLIC SECRET
//   upd-pack create -o OUT.Ov9 --manifest FILES.ini [--sign SECRETKEY] [--version N] [--aes] FILE...
//   upd-pack check PACKAGE [--keys DIR]
// Keys and signatures are minisign's; the package is written by our own small
// ZIP writer (tools/PackageWriter.h), so nothing outside this program is
// needed to make one; check (tools/upd-pack-check.h) reads it back through
// the station's own ZIP reader and manifest walk.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/CodePages.h"
#include "platform/Paths.h"
#include "rtl/Exceptions.h"
#include "rtl/IniFiles.h"
#include "tools/PackageWriter.h"
#include "tools/Usage.h"
#include "tools/upd-pack-check.h"
#include "tools/upd-pack-files.h"
#include "update/Manifest.h"
#include "update/Minisign.h"
#include "update/PackageTrust.h"
#include "update/UpdateTexts.h"

namespace {

using namespace update;
using namespace updpack;
using vcl::ExtractFileName;
using vcl::IntToStr;
namespace fs = std::filesystem;

// Printed before kHelp for --help, and passed to UsageError on bad usage.
const char* const kUsage =
    "usage: upd-pack keygen [-W] [-f] PUBLIC SECRET\n"
    "       upd-pack create -o OUT.Ov9 --manifest FILES.ini [--sign SECRETKEY] [--version N]\n"
    "                       [--aes] FILE...\n"
    "       upd-pack check PACKAGE [--keys DIR]\n";

const char* const kHelp =
    "Makes and checks update packages (*.Ov9) for the stations.\n"
    "\n"
    "keygen PUBLIC SECRET\n"
    "  Writes a minisign key pair. The secret key is encrypted with a password\n"
    "  asked twice on the terminal, or taken from UPD_PACK_KEY_PASSWORD.\n"
    "  -W  store the secret key unencrypted\n"
    "  -f  replace existing key files\n"
    "  A station trusts the key once PUBLIC is copied into C:\\KORA\\Keys\\.\n"
    "\n"
    "create -o OUT.Ov9 --manifest FILES.ini [options] FILE...\n"
    "  Packs FILE... with the manifest (CP1251, section [ExeFiles], File0, File1,\n"
    "  ... with their CDir, SDir, MDir, Execute, Params). Every listed file must be\n"
    "  given once and every given file listed; names must be ones a station takes.\n"
    "  Writes Count, Sha256<i> of every file and Version into the package's\n"
    "  FILES.ini; the entries are encrypted with the package password.\n"
    "  --sign SECRETKEY  sign FILES.ini (FILES.ini.minisig) with a minisign secret\n"
    "                    key; an encrypted key's password is asked on the terminal\n"
    "                    or taken from UPD_PACK_KEY_PASSWORD\n"
    "  --version N       the package's Version (default: the manifest's Version)\n"
    "  --aes             AES-256 instead of the traditional ZIP encryption (only\n"
    "                    stations of this version read it)\n"
    "\n"
    "check PACKAGE [--keys DIR]\n"
    "  Reads the package as a station would and prints what it would queue, the\n"
    "  signature's state and every problem. DIR holds the trusted *.pub keys, as a\n"
    "  station's C:\\KORA\\Keys\\ does; without it a station without keys is assumed.\n"
    "\n"
    "Exit status: 0 done (check: a station would install all of it), 1 refused or\n"
    "problems found (reasons on stderr, check: on stdout), 2 bad usage or a file\n"
    "that cannot be read.\n";

// When set, its value is used as the secret key's password and nothing is asked; an empty value
// still counts as set.
const char kPasswordVariable[] = "UPD_PACK_KEY_PASSWORD";

// A line from the terminal without echo; false when there is no terminal.
bool AskTerminal(const char* Prompt, std::string& Answer) {
  // /dev/tty is the controlling terminal, so the question reaches the user even when stdin or
  // stdout is redirected.
  const int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
  if (tty < 0) return false;
  (void)!::write(tty, Prompt, std::strlen(Prompt));
  termios old{};
  // Echo is turned off only when tcgetattr succeeds, and the saved settings are put back after the
  // read.
  const bool isTerminal = ::tcgetattr(tty, &old) == 0;
  if (isTerminal) {
    termios quiet = old;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(tty, TCSAFLUSH, &quiet);
  }
  Answer.clear();
  char c;
  while (::read(tty, &c, 1) == 1 && c != '\n') Answer += c;
  // A trailing carriage return from a CRLF line ending is dropped.
  if (!Answer.empty() && Answer.back() == '\r') Answer.pop_back();
  if (isTerminal) ::tcsetattr(tty, TCSAFLUSH, &old);
  (void)!::write(tty, "\n", 1);
  ::close(tty);
  // Returns true even when the read ended early; an empty answer is left for the caller to judge.
  return true;
}

std::string KeyPassword(bool Twice) {
  // The environment variable wins over the terminal and also skips the second question.
  if (const char* value = std::getenv(kPasswordVariable)) return value;
  std::string first, second;
  if (!AskTerminal("Password of the secret key: ", first))
    Fail(std::string("no terminal to ask the key's password on; set ") + kPasswordVariable);
  if (Twice) {
    // The result of the second question is ignored: if it reads nothing, second stays empty and
    // the comparison fails unless first is empty too.
    AskTerminal("Password again: ", second);
    if (first != second) Fail("the passwords differ");
  }
  return first;
}

// --- keygen ----------------------------------------------------------------

int Keygen(const std::vector<std::string>& Args) {
  // -W and -f may stand anywhere among the file names; the first file is PUBLIC and the second is
  // SECRET.
  bool plain = false, force = false;
  std::vector<std::string> files;
  for (const std::string& a : Args) {
    if (a == "-W") plain = true;
    else if (a == "-f") force = true;
    else if (a.size() > 1 && a[0] == '-') Fail("keygen: unknown option " + a, 2);
    else files.push_back(a);
  }
  if (files.size() != 2) Fail("keygen needs PUBLIC and SECRET", 2);
  // Both files are checked before any password is asked, so an existing file fails without a
  // prompt.
  for (const std::string& f : files)
    if (!force && fs::exists(f)) Fail(f + ": exists; -f replaces it");
  const std::string password = plain ? std::string() : KeyPassword(true);
  // An encrypted key refuses an empty password, including an empty UPD_PACK_KEY_PASSWORD.
  if (!plain && password.empty()) Fail("an empty password; -W stores the key unencrypted");
  TMinisignPublicKey pub;
  TMinisignSecretKey sec;
  GenerateKeyPair(pub, sec);
  // Secret=true makes WriteHost create the secret key file with mode 0600.
  WriteHost(files[1], FormatSecretKey(sec, password), true);
  WriteHost(files[0], FormatPublicKey(pub));
  std::printf("key id %s\npublic key %s: copy it into C:\\KORA\\Keys\\ of each station\n"
              "secret key %s: keep it secret\n",
              KeyIdText(pub.KeyId).c_str(), files[0].c_str(), files[1].c_str());
  return 0;
}

// --- create ----------------------------------------------------------------

struct TCreateOptions {
  // An empty SecretKey means the package stays unsigned.
  std::string Out, Manifest, SecretKey;
  // HaveVersion tells --version 0 apart from no --version at all.
  bool HaveVersion = false;
  int32_t Version = 0;
  bool Aes = false;
  std::vector<std::string> Files;
};

// Accepts only a whole base-10 number in int32 range: "12" gives 12, while "12x", "" or
// "3000000000" return false and leave Value untouched.
bool ParseInt32(const std::string& Text, int32_t& Value) {
  if (Text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(Text.c_str(), &end, 10);
  // *end catches trailing characters, errno catches overflow of long long, and the bounds catch
  // values outside int32.
  if (*end || errno || v < INT32_MIN || v > INT32_MAX) return false;
  Value = static_cast<int32_t>(v);
  return true;
}

TCreateOptions ParseCreate(const std::vector<std::string>& Args) {
  TCreateOptions o;
  bool options = true;
  for (size_t i = 0; i < Args.size(); ++i) {
    const std::string& a = Args[i];
    // Arguments after "--", a lone "-" and anything not starting with '-' are files, so options
    // and files may be mixed.
    if (!options || a.size() < 2 || a[0] != '-') {
      o.Files.push_back(a);
      continue;
    }
    if (a == "--") {
      options = false;
      continue;
    }
    if (a == "--aes") {
      o.Aes = true;
      continue;
    }
    // Each remaining option takes the next argument as its value.
    if (a != "-o" && a != "--manifest" && a != "--sign" && a != "--version")
      Fail("create: unknown option " + a, 2);
    if (i + 1 >= Args.size()) Fail("create: option " + a + " needs a value", 2);
    const std::string& value = Args[++i];
    if (a == "-o") o.Out = value;
    else if (a == "--manifest") o.Manifest = value;
    else if (a == "--sign") o.SecretKey = value;
    else if (!ParseInt32(value, o.Version)) Fail("create: --version needs a decimal integer", 2);
    else o.HaveVersion = true;
  }
  // Checked only after all arguments are read, so options may come in any order.
  if (o.Out.empty()) Fail("create: no output given (-o OUT.Ov9)", 2);
  if (o.Manifest.empty()) Fail("create: no manifest given (--manifest FILES.ini)", 2);
  if (o.Files.empty()) Fail("create: no files given", 2);
  return o;
}

// Text with bytes past ASCII that is valid UTF-8 is almost surely not CP1251.
bool LooksLikeUtf8(const std::string& Bytes) {
  // high stays false for pure ASCII, which reads the same in both encodings, so ASCII gives false.
  // The first sequence NextUtf8Char rejects also gives false at once, because the text then cannot
  // be UTF-8.
  bool high = false;
  for (size_t i = 0; i < Bytes.size();) {
    if (static_cast<unsigned char>(Bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    high = true;
    if (win::NextUtf8Char(Bytes, i) == 0xFFFFFFFF) return false;
  }
  return high;
}

// Checks everything before writing anything: the manifest's encoding and numbering, names against
// StationNameRefusal, a one-to-one match of listed names and given files, and a version. All
// problems are gathered and reported before the one Fail. Only then are the hashes, Count and
// Version written into the scratch copy, the copy is signed if asked, and the package is written.
int Create(const std::vector<std::string>& Args) {
  const TCreateOptions o = ParseCreate(Args);
  const std::string manifestText = ReadHost(o.Manifest);
  if (LooksLikeUtf8(manifestText))
    Fail(o.Manifest + ": the manifest is UTF-8, a station reads it as CP1251 "
                      "(convert it: iconv -f UTF-8 -t CP1251)");

  TTempDir temp;
  // The manifest is copied into the scratch directory so the ini classes can read it by a Windows
  // path and later write into the copy, leaving the user's file untouched.
  WriteHost(temp.Host() + "/FILES.ini", manifestText);
  const vcl::TMemIniFile given(temp.Windows() + "FILES.ini");

  // The entries: File0 to File(n-1), no gaps.
  const std::vector<int64_t> indexes = FileIndexes(given);
  if (indexes.empty()) Fail(o.Manifest + ": lists no file (File0=... in [ExeFiles])");
  // Each index must equal its position: with indexes 0, 1, 3 the check at i=2 reports "File3
  // without File2".
  for (size_t i = 0; i < indexes.size(); ++i)
    if (indexes[i] != static_cast<int64_t>(i))
      Fail(o.Manifest + ": File" + std::to_string(indexes[i]) + " without File" + std::to_string(i) +
           " (the entries are numbered from 0 without gaps)");
  struct TListed {
    int32_t Index;
    AnsiString Name;
    std::string Given;  // host path, once matched
  };
  std::vector<TListed> listed;
  std::vector<std::string> problems;
  for (int64_t i : indexes) {
    // Only the file-name part of each entry is compared, through ExtractFileName.
    const AnsiString name = ExtractFileName(given.ReadString(kExeFiles, "File" + IntToStr(i), ""));
    const AnsiString why = StationNameRefusal(name);
    if (!why.empty()) problems.push_back("File" + std::to_string(i) + " \"" + Shown(name) + "\": " + why);
    // Duplicates are found case-insensitively: File0=A.exe and File1=a.EXE report File1 as naming
    // the same file as File0, and both stay in listed.
    for (const TListed& l : listed)
      if (win::AnsiSameText(l.Name, name))
        problems.push_back("File" + std::to_string(i) + " \"" + Shown(name) + "\": File" +
                           std::to_string(l.Index) + " names the same file");
    listed.push_back({static_cast<int32_t>(i), name, std::string()});
  }
  for (const std::string& file : o.Files) {
    const std::string base = fs::path(file).filename().string();
    const AnsiString ansi = win::Utf8ToAnsi(base);
    // A name that does not round-trip through CP1251 could match no manifest entry, so it is
    // reported instead.
    if (win::AnsiToUtf8(ansi) != base) {
      problems.push_back(file + ": the name has no CP1251 form");
      continue;
    }
    bool found = false;
    for (TListed& l : listed) {
      // Matching is case-insensitive and stops at the first entry that matches; duplicates were
      // already reported above.
      if (!win::AnsiSameText(l.Name, ansi)) continue;
      found = true;
      if (!l.Given.empty()) problems.push_back(file + ": given twice (also " + l.Given + ")");
      else l.Given = file;
      break;
    }
    if (!found) problems.push_back(file + ": not listed in the manifest");
  }
  // Every listed entry must have received a file.
  for (const TListed& l : listed)
    if (l.Given.empty())
      problems.push_back("File" + std::to_string(l.Index) + " \"" + Shown(l.Name) + "\": listed but not given");

  // --version wins; otherwise the manifest's Version is used, and its absence is a problem.
  int32_t version = o.Version;
  if (!o.HaveVersion) {
    const TManifest read = ReadManifest(given);
    if (!read.Version) problems.push_back("no version: give --version N or Version=N in [ExeFiles]");
    else version = *read.Version;
  }
  // Problems go to stderr one per line, then Fail ends with status 1 before the output file is
  // touched.
  if (!problems.empty()) {
    for (const std::string& p : problems) std::fprintf(stderr, "upd-pack: %s\n", p.c_str());
    Fail("nothing written");
  }

  // The files' bytes, their hashes, Count and Version into the manifest.
  vcl::TIniFile manifest(temp.Windows() + "FILES.ini");
  // Slot 0 is kept for FILES.ini, which is filled only after the hashes, Count and Version have
  // been written into the copy.
  std::vector<tools::TPackageEntry> entries(1);
  for (const TListed& l : listed) {
    std::string bytes = ReadHost(l.Given);
    // Sha256<index> uses the manifest index, so it stays paired with File<index>.
    manifest.WriteString(kExeFiles, "Sha256" + IntToStr(l.Index), Sha256Hex(bytes));
    entries.push_back({l.Name, std::move(bytes)});
  }
  // Count is the number of listed files plus one: with File0 and File1, Count is written as 3.
  manifest.WriteInteger(kExeFiles, "Count", static_cast<int32_t>(listed.size()) + 1);
  manifest.WriteInteger(kExeFiles, "Version", version);
  // Read back from the scratch copy after the writes above, so the packed and signed manifest
  // holds them.
  entries[0] = {"FILES.ini", ReadHost(temp.Host() + "/FILES.ini")};

  std::string keyId;
  if (!o.SecretKey.empty()) {
    const std::string keyText = ReadHost(o.SecretKey);
    // The password is asked once, and only for an encrypted key.
    const std::string password = SecretKeyIsEncrypted(keyText) ? KeyPassword(false) : std::string();
    TMinisignSecretKey key;
    std::string why;
    if (!ParseSecretKey(keyText, password, key, why)) Fail(o.SecretKey + ": " + why);
    // The comment records the signing time, the signed file's name and the version.
    const std::string comment = "timestamp:" + std::to_string(std::time(nullptr)) +
                                "\tfile:FILES.ini\tversion:" + std::to_string(version) + "\thashed";
    const std::string signature = SignMessage(key, entries[0].Bytes, comment);
    // Held against the key's own public half: a damaged key signs nothing.
    TMinisignPublicKey own;
    own.KeyId = key.KeyId;
    // The public half is copied from the secret key's bytes from offset 32 on.
    std::copy(key.Key.begin() + 32, key.Key.end(), own.Key.begin());
    TMinisignSignature parsed;
    if (!ParseSignature(signature, parsed, why) ||
        VerifySignature(parsed, own, entries[0].Bytes) != TSignatureCheck::scGood)
      Fail(o.SecretKey + ": the key's signature does not verify with its own public key");
    // The signature is added as its own entry after the files.
    entries.push_back({SSignatureName, signature});
    keyId = KeyIdText(key.KeyId);
  }
  // WriteHost replaces OUT as a whole, so a failed write leaves any earlier file in place.
  WriteHost(o.Out, tools::WritePackage(entries, SPackagePassword, o.Aes, std::time(nullptr)));
  std::printf("%s: %zu files, version %d, %s\n", o.Out.c_str(), listed.size(), version,
              keyId.empty() ? "unsigned" : ("signed with key " + keyId).c_str());
  return 0;
}

}  // namespace

// Dispatches on the first argument and turns the failure of any command into an exit status.
int main(int argc, char** argv) {
  if (tools::AsksForHelp(argc, argv)) {
    std::printf("%s\n%s", kUsage, kHelp);
    return 0;
  }
  if (argc < 2) return tools::UsageError("upd-pack", "no command given", kUsage);
  const std::string command = argv[1];
  // Arguments after the command name are passed on unchanged.
  const std::vector<std::string> args(argv + 2, argv + argc);
  try {
    if (command == "keygen") return Keygen(args);
    if (command == "create") return Create(args);
    if (command == "check") return Check(args);
    return tools::UsageError("upd-pack", "unknown command " + command, kUsage);
  } catch (const TFailure& f) {
    // A status-2 failure whose text lacks ": cannot" is treated as bad usage and shown with the
    // usage text; "x.ini: cannot be read" is printed alone and exits with 2.
    if (f.Status == 2 && f.Text.find(": cannot") == std::string::npos)
      return tools::UsageError("upd-pack", f.Text, kUsage);
    std::fprintf(stderr, "upd-pack: %s\n", f.Text.c_str());
    return f.Status;
  } catch (const vcl::Exception& e) {
    std::fprintf(stderr, "upd-pack: %s\n", win::AnsiToUtf8(e.Message()).c_str());
    // Exceptions from the VCL-style runtime end with status 2, as standard exceptions do below.
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "upd-pack: %s\n", e.what());
    return 2;
  }
}
