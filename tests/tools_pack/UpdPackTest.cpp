// upd-pack end to end: packages it makes open in unzip, 7z and Python's
// zipfile, their signatures verify with minisign -V, a station with the key
// installs them; its keys and minisign's sign for each other; create refuses
// what a station would not take, and check finds what a station would refuse.
#include <gtest/gtest.h>

#include "platform/CodePages.h"
#include "tests/support/TempDrive.h"
#include "tests/update/UpdateTestSupport.h"

using testing_support::BinDir;
using testing_support::RunCommand;
using testing_support::TempDrive;
using update_test::MakePackage;
using update_test::Quote;
using update_test::ReadQueue;

namespace {

// Outcome of one shell command: its exit status and whatever it printed; Status is -1 when the
// status marker never appears in the output.
struct TRun {
  int Status;
  std::string Out;  // standard output and error
};

// Command run in the drive's "work" folder; upd-pack is "upd-pack" there.
TRun In(const TempDrive& Drive, const std::string& Command) {
  // The command runs in a freshly made work folder with BinDir first on PATH, so a bare "upd-pack"
  // resolves to the built tool; stderr is merged into stdout, and the trailing echo writes the
  // command's own status into the captured text, since RunCommand's result would be the echo's.
  std::string out;
  RunCommand("mkdir -p " + Quote(Drive.Host("work")) + " && cd " + Quote(Drive.Host("work")) +
                 " && PATH=" + Quote(BinDir()) + ":\"$PATH\" " + Command + " 2>&1; echo \"status=$?\"",
             &out);
  // rfind takes the last marker, so earlier output that happens to contain "status=" is left
  // alone. For "ok\nstatus=1\n", at is 3, stoi reads 1 and Out is "ok\n". With no marker,
  // substr(0, npos) keeps the whole output.
  const size_t at = out.rfind("status=");
  return {at == std::string::npos ? -1 : std::stoi(out.substr(at + 7)), out.substr(0, at)};
}

// sha256sum prints the digest as 64 hex digits before the file name, so the first 64 characters
// are the hash in the form the Sha256N manifest lines use.
std::string Sha256(const TempDrive& Drive, const std::string& Relative) {
  std::string out;
  RunCommand("sha256sum " + Quote(Drive.Host(Relative)), &out);
  return out.substr(0, 64);
}

// Manifests are stored as CP1251, so Cyrillic text written here in UTF-8 is converted before it
// goes into a manifest.
std::string Cp1251(const std::string& Utf8) { return win::Utf8ToAnsi(Utf8); }

// What a station says installing Package, and its status.
TRun Install(const std::string& Package) {
  std::string out;
  RunCommand(Quote(BinDir() + "/station-host") + " install-update " + Quote(Package) +
                 " 2>/dev/null; echo \"status=$?\"",
             &out);
  const size_t at = out.rfind("status=");
  return {at == std::string::npos ? -1 : std::stoi(out.substr(at + 7)), out.substr(0, at)};
}

// The work folder's a.exe, b.dll and a manifest listing them (CP1251).
void TwoFiles(const TempDrive& Drive, const std::string& Extra = "") {
  Drive.WriteFile("work/a.exe", std::string(50000, 'a'));
  Drive.WriteFile("work/b.dll", "b");
  // File1 names lib\b.dll while the file given on the command line is plain b.dll, and the station
  // queue is later looked up as [b.dll]; CDir1 is the one Cyrillic value and must survive packing
  // in CP1251.
  Drive.WriteFile("work/FILES.ini", "[ExeFiles]\r\nFile0=a.exe\r\nExecute0=1\r\nFile1=lib\\b.dll\r\nCDir1=" +
                                        Cp1251("C:\\KORA\\Касса") + "\r\nParams1=3\r\n" + Extra);
}

// One package is made with the default method and one with AES; each is opened by an outside
// reader and then installed by a station that holds the signing key.
TEST(UpdPack, CreateWritesAPackageTheOraclesAndAStationRead) {
  TempDrive drive;
  // The manifest asks for Count=9, but the packed manifest is expected to carry Count=5, so create
  // writes the Count itself.
  TwoFiles(drive, "Count=9\r\n");  // a wrong Count is put right
  // One name with a CP866 form (stored as DOS tools did), one without (UTF-8).
  drive.WriteFile("work/отчёт.txt", "report");
  drive.WriteFile("work/€.txt", "euro");
  std::string manifest = drive.ReadFile("work/FILES.ini");
  // Appending to the CP1251 text keeps the whole manifest in one encoding; € has a CP1251 form but
  // no CP866 one, which is why its zip name is expected to carry the UTF-8 flag.
  manifest += Cp1251("File2=отчёт.txt\r\nFile3=€.txt\r\n");
  drive.WriteFile("work/FILES.ini", manifest);

  // -W writes the secret key without a password, so the create below needs no password in the
  // environment.
  ASSERT_EQ(In(drive, "upd-pack keygen -W k.pub k.key").Status, 0);
  TRun r = In(drive, "upd-pack create -o p.Ov9 --manifest FILES.ini --sign k.key --version 7 "
                    "a.exe b.dll отчёт.txt €.txt");
  ASSERT_EQ(r.Status, 0) << r.Out;

  // unzip extracts and checks every entry with the package password.
  r = In(drive, "mkdir x && cd x && unzip -q -P HarborLanterns7351 ../p.Ov9 && ls");
  ASSERT_EQ(r.Status, 0) << r.Out;
  // The names as zipfile decodes them: OEM (CP866) without the flag, UTF-8 with it.
  r = In(drive, "python3 -c \"import zipfile\nfor i in zipfile.ZipFile('p.Ov9').infolist():\n"
                "  print(i.filename if i.flag_bits & 0x800 else i.filename.encode('cp437').decode('cp866'))\"");
  EXPECT_EQ(r.Out, "FILES.ini\na.exe\nb.dll\nотчёт.txt\n€.txt\nFILES.ini.minisig\n");
  // minisign verifies the signature of the packed manifest.
  r = In(drive, "minisign -V -p k.pub -m x/FILES.ini -x x/FILES.ini.minisig");
  EXPECT_EQ(r.Status, 0) << r.Out;
  EXPECT_NE(r.Out.find("version:7"), std::string::npos) << r.Out;
  const std::string packed = drive.ReadFile("work/x/FILES.ini");
  // Sha2560, Sha2561 and Sha2563 must equal the digests of the source files, which shows the
  // hashes are computed over the exact bytes that were packed.
  for (const std::string& line : std::vector<std::string>{
           "Count=5\r\n", "Version=7\r\n", "Sha2560=" + Sha256(drive, "work/a.exe") + "\r\n",
        "Sha2561=" + Sha256(drive, "work/b.dll") + "\r\n",
        "Sha2563=" + Sha256(drive, "work/€.txt") + "\r\n", "CDir1=" + Cp1251("C:\\KORA\\Касса") + "\r\n"})
    EXPECT_NE(packed.find(line), std::string::npos) << line << "\n" << packed;

  // AES-256: 7z reads it.
  ASSERT_EQ(In(drive, "upd-pack create --aes -o q.Ov9 --manifest FILES.ini --sign k.key --version 7 a.exe b.dll отчёт.txt €.txt")
                .Status,
            0);
  // 7z t checks every entry with the password; the -slt listing prints a Method line for each
  // entry, which names AES-256.
  r = In(drive, "7z t -pHarborLanterns7351 q.Ov9 && 7z l -slt q.Ov9");
  EXPECT_EQ(r.Status, 0) << r.Out;
  EXPECT_NE(r.Out.find("Method = AES-256"), std::string::npos) << r.Out;

  // A station trusting the key installs both.
  drive.WriteFile("KORA/Keys/k.pub", drive.ReadFile("work/k.pub"));
  // Both packages install into the same drive, so the checks below see the combined result in
  // KORA/Update.
  for (const char* p : {"work/p.Ov9", "work/q.Ov9"}) {
    r = Install(drive.Host(p));
    EXPECT_EQ(r.Status, 0) << p << ": " << r.Out;
  }
  EXPECT_EQ(drive.ReadFile("KORA/Update/отчёт.txt"), "report");
  // The queue section for b.dll carries File1's CDir, compared here in readable UTF-8 with bare \n
  // line ends.
  const std::string queue = ReadQueue(drive.Host("KORA/Update/MirsalUpdate.ini"));
  EXPECT_NE(queue.find("[b.dll]\nCDir=C:\\KORA\\Касса\n"), std::string::npos) << queue;
  EXPECT_NE(queue.find("[€.txt]"), std::string::npos) << queue;
}

TEST(UpdPack, KeysOfMinisignAndOfUpdPackSignForEachOther) {
  TempDrive drive;
  TwoFiles(drive, "Version=3\r\n");
  // minisign's key signs a package; minisign verifies it.
  ASSERT_EQ(In(drive, "minisign -G -W -p m.pub -s m.key").Status, 0);
  // No --version is given, so the Version=3 already in the manifest is what ends up packed.
  TRun r = In(drive, "upd-pack create -o m.Ov9 --manifest FILES.ini --sign m.key a.exe b.dll");
  ASSERT_EQ(r.Status, 0) << r.Out;
  r = In(drive, "mkdir m && unzip -q -P HarborLanterns7351 -d m m.Ov9 && "
                "minisign -V -p m.pub -m m/FILES.ini -x m/FILES.ini.minisig");
  EXPECT_EQ(r.Status, 0) << r.Out;
  EXPECT_NE(drive.ReadFile("work/m/FILES.ini").find("Version=3\r\n"), std::string::npos);

  // An encrypted key of ours: its password from the environment, and minisign
  // opens it with the same password.
  r = In(drive, "UPD_PACK_KEY_PASSWORD='pass word' upd-pack keygen u.pub u.key");
  ASSERT_EQ(r.Status, 0) << r.Out;
  EXPECT_NE(drive.ReadFile("work/u.key").find("encrypted secret key"), std::string::npos);
  // minisign -S reads the password from stdin, so printf feeds it the same password that keygen
  // used.
  r = In(drive, "echo text > t && printf 'pass word\\n' | minisign -S -s u.key -m t && minisign -V -p u.pub -m t");
  EXPECT_EQ(r.Status, 0) << r.Out;
  // A wrong password must fail with status 1 before any output exists, so no partial w.Ov9 is left
  // behind.
  r = In(drive, "UPD_PACK_KEY_PASSWORD='wrong' upd-pack create -o w.Ov9 --manifest FILES.ini --sign u.key a.exe b.dll");
  EXPECT_EQ(r.Status, 1) << r.Out;
  EXPECT_NE(r.Out.find("wrong password"), std::string::npos) << r.Out;
  EXPECT_FALSE(drive.Exists("work/w.Ov9"));
  // keygen does not replace a key without -f.
  r = In(drive, "upd-pack keygen -W u.pub u2.key");
  EXPECT_EQ(r.Status, 1);
  EXPECT_FALSE(drive.Exists("work/u2.key"));
}

TEST(UpdPack, CreateRefusesWhatAStationWouldNotTake) {
  struct Case {
    const char* Name;
    std::string Manifest;  // after "[ExeFiles]\r\n", UTF-8 (written as CP1251)
    const char* Files;
    const char* Says;
  };
  // Each case gives a manifest body, the files passed on the command line and a fragment the error
  // must contain. "given twice" passes a.exe and ./a.exe, which are one file; "no file at all"
  // sets Count=1 but has no File0.
  const std::vector<Case> cases = {
      {"listed, not given", "File0=a.exe\r\nFile1=b.dll\r\n", "a.exe", "\"b.dll\": listed but not given"},
      {"given, not listed", "File0=a.exe\r\n", "a.exe b.dll", "b.dll: not listed in the manifest"},
      {"given twice", "File0=a.exe\r\n", "a.exe ./a.exe", "given twice"},
      {"one file listed twice (case aside)", "File0=a.exe\r\nFile1=bin\\A.EXE\r\n", "a.exe",
       "names the same file"},
      {"a device name", "File0=con.txt\r\n", "a.exe", "a device name"},
      {"a reserved character", "File0=a?.exe\r\n", "a.exe", "does not allow"},
      {"the installer's own name", "File0=MirsalUpdate.ini\r\n", "a.exe", "installer's own"},
      {"a gap in the entries", "File0=a.exe\r\nFile2=b.dll\r\n", "a.exe b.dll", "File2 without File1"},
      {"no file at all", "Count=1\r\n", "a.exe", "lists no file"},
      {"a name without CP1251 form", "File0=a.exe\r\n", "a.exe 日本.txt", "no CP1251 form"},
  };
  // Each case gets a fresh drive, so an out.Ov9 left by an earlier case cannot hide a failure.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TempDrive drive;
    TwoFiles(drive);
    drive.WriteFile("work/日本.txt", "x");
    // Version=1 is always appended, so the missing-version refusal cannot mask the fault each case
    // is testing.
    drive.WriteFile("work/M.ini", Cp1251("[ExeFiles]\r\n" + c.Manifest + "Version=1\r\n"));
    const TRun r = In(drive, std::string("upd-pack create -o out.Ov9 --manifest M.ini ") + c.Files);
    EXPECT_EQ(r.Status, 1) << r.Out;
    EXPECT_NE(r.Out.find(c.Says), std::string::npos) << r.Out;
    EXPECT_FALSE(drive.Exists("work/out.Ov9"));
  }
  TempDrive drive;
  TwoFiles(drive);
  // TwoFiles writes no Version and none is passed on the command line, which gives a separate
  // refusal.
  TRun r = In(drive, "upd-pack create -o out.Ov9 --manifest FILES.ini a.exe b.dll");
  EXPECT_EQ(r.Status, 1);
  EXPECT_NE(r.Out.find("no version"), std::string::npos) << r.Out;
  // A manifest saved as UTF-8 would reach the station as mojibake.
  drive.WriteFile("work/U.ini", "[ExeFiles]\r\nFile0=a.exe\r\nCDir0=C:\\Касса\r\n");
  r = In(drive, "upd-pack create -o out.Ov9 --manifest U.ini --version 1 a.exe");
  EXPECT_EQ(r.Status, 1);
  EXPECT_NE(r.Out.find("UTF-8"), std::string::npos) << r.Out;
  EXPECT_FALSE(drive.Exists("work/out.Ov9"));
}

TEST(UpdPack, CheckFindsWhatAStationWouldRefuse) {
  TempDrive drive;
  TwoFiles(drive);
  // Only k.pub is copied into keys, so whatever o.key signs counts as untrusted.
  ASSERT_EQ(In(drive, "minisign -G -W -p k.pub -s k.key && minisign -G -W -p o.pub -s o.key").Status, 0);
  In(drive, "mkdir keys && cp k.pub keys/");
  const std::string hashA = Sha256(drive, "work/a.exe"), hashB = Sha256(drive, "work/b.dll");
  const std::string good = "[ExeFiles]\r\nCount=3\r\nFile0=a.exe\r\nSha2560=" + hashA +
                           "\r\nFile1=b.dll\r\nSha2561=" + hashB + "\r\nVersion=2\r\n";
  // A package of zip -P with Manifest, signed by Key (none: unsigned), a.exe as A.
  auto package = [&](const std::string& Name, const std::string& Manifest, const std::string& Key,
                     const std::string& A) {
    std::vector<std::pair<std::string, std::string>> files = {
        {"FILES.ini", Manifest}, {"a.exe", A}, {"b.dll", "b"}};
    // The signature is made over a copy of the exact manifest bytes; an empty Key packs no
    // .minisig at all.
    if (!Key.empty()) {
      drive.WriteFile("work/sign/FILES.ini", Manifest);
      In(drive, "minisign -S -s " + Key + " -m sign/FILES.ini");
      files.push_back({"FILES.ini.minisig", drive.ReadFile("work/sign/FILES.ini.minisig")});
    }
    return MakePackage(drive, Name, files);
  };
  // These are the same bytes as work/a.exe, so hashA matches them; passing "x" instead makes a.exe
  // fail its Sha256.
  const std::string a = std::string(50000, 'a');
  struct Case {
    const char* Name;
    std::string Package;
    bool WithKeys;
    int Status;
    std::vector<std::string> Says;
  };
  std::string shortCount = good;
  shortCount.replace(shortCount.find("Count=3"), 7, "Count=2");
  std::string noHash = good;
  // The erased span is 8 characters of "Sha2561=", 64 hex digits and 2 for "\r\n": 74 characters,
  // the whole hash line for b.dll.
  noHash.erase(noHash.find("Sha2561="), 8 + 64 + 2);
  // With keys given, a package must be signed by a trusted key and hash every file. Without keys,
  // an unsigned package or a missing hash still passes, but a wrong hash never does.
  const std::vector<Case> cases = {
      {"signed, trusted", package("good.Ov9", good, "k.key", a), true, 0,
       {"signature: key id", "trusted (k.pub), verified", "  a.exe  CDir=<none> SDir=<none> MDir=<none> Execute=0",
        "OK: a station with these keys installs all of it"}},
      {"signed, no keys given", package("good2.Ov9", good, "k.key", a), false, 0, {"not checked (no keys)", "OK"}},
      {"signed by another key", package("other.Ov9", good, "o.key", a), true, 1, {"not trusted", "которому эта станция не доверяет"}},
      {"unsigned, keys given", package("unsigned.Ov9", good, "", a), true, 1, {"signature: none", "не подписано"}},
      {"unsigned, no keys", package("unsigned2.Ov9", good, "", a), false, 0, {"OK: a station without keys"}},
      {"a file swapped, no keys", package("swapped.Ov9", good, "k.key", "x"), false, 1, {"\"a.exe\": differs from its Sha256"}},
      {"Count short", package("short.Ov9", shortCount, "", a), false, 1, {"File1 \"b.dll\" is never read: Count is 2"}},
      {"no hash, keys given", package("nohash.Ov9", noHash, "k.key", a), true, 1, {"\"b.dll\": no Sha256"}},
      {"no hash, no keys", package("nohash2.Ov9", noHash, "", a), false, 0, {"OK"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const TRun r = In(drive, "upd-pack check " + Quote(c.Package) + (c.WithKeys ? " --keys keys" : ""));
    EXPECT_EQ(r.Status, c.Status) << r.Out;
    for (const std::string& s : c.Says) EXPECT_NE(r.Out.find(s), std::string::npos) << s << "\n" << r.Out;
  }
  // The manifest changed after signing: the signature no longer verifies.
  {
    std::string changed = good;
    drive.WriteFile("work/sign/FILES.ini", good);
    In(drive, "minisign -S -s k.key -m sign/FILES.ini");
    // The replacement has the same length, and the signature still covers the original text, so
    // only verification can catch the change.
    changed.replace(changed.find("Version=2"), 9, "Version=9");
    const std::string p = MakePackage(drive, "changed2.Ov9", {{"FILES.ini", changed}, {"a.exe", a}, {"b.dll", "b"},
                                                          {"FILES.ini.minisig", drive.ReadFile("work/sign/FILES.ini.minisig")}});
    const TRun r = In(drive, "upd-pack check " + Quote(p) + " --keys keys");
    EXPECT_EQ(r.Status, 1) << r.Out;
    EXPECT_NE(r.Out.find("DOES NOT VERIFY"), std::string::npos) << r.Out;
  }
  // A listed file missing, a name a station refuses.
  {
    // Count=4 covers three File entries; gone.dll is not packed, and lpt1.txt is a device name a
    // station refuses.
    const std::string p = MakePackage(
        drive, "missing2.Ov9", {{"FILES.ini", "[ExeFiles]\r\nCount=4\r\nFile0=a.exe\r\nFile1=gone.dll\r\nFile2=lpt1.txt\r\n"},
                            {"a.exe", a}});
    const TRun r = In(drive, "upd-pack check " + Quote(p));
    EXPECT_EQ(r.Status, 1) << r.Out;
    EXPECT_NE(r.Out.find("\"gone.dll\": listed, not in the package"), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("File2 \"lpt1.txt\": a name a station refuses"), std::string::npos) << r.Out;
  }
  // A package of another password: nothing can be read.
  {
    const std::string p = MakePackage(drive, "otherpw.Ov9", {{"FILES.ini", good}, {"a.exe", a}}, "", "other");
    const TRun r = In(drive, "upd-pack check " + Quote(p));
    EXPECT_EQ(r.Status, 1) << r.Out;
    EXPECT_NE(r.Out.find("wrong package password"), std::string::npos) << r.Out;
  }
}

TEST(UpdPack, HelpAndBadUsage) {
  TempDrive drive;
  TRun r = In(drive, "upd-pack --help");
  EXPECT_EQ(r.Status, 0);
  // rfind with position 0 only matches at the start, so the help text must begin with the usage
  // line.
  EXPECT_EQ(r.Out.rfind("usage: upd-pack keygen", 0), 0u) << r.Out;
  // Each line breaks one usage rule, for example a missing subcommand, -o missing, --keys without
  // a value, a non-numeric --version or an unknown option; all must end with status 2 and the
  // hint.
  for (const char* bad : {"upd-pack", "upd-pack pack x", "upd-pack create a.exe", "upd-pack create -o x.Ov9 a.exe",
                          "upd-pack check", "upd-pack check a b", "upd-pack check a --keys",
                          "upd-pack keygen one", "upd-pack create -o x --manifest m --version ten a",
                          "upd-pack check --bogus x"}) {
    r = In(drive, bad);
    EXPECT_EQ(r.Status, 2) << bad << "\n" << r.Out;
    EXPECT_NE(r.Out.find("Try 'upd-pack --help' for more."), std::string::npos) << bad << "\n" << r.Out;
  }
}

}  // namespace
