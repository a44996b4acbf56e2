// Signed packages on a station with trusted keys in C:\KORA\Keys\: packages
// made at test time by zip -P and signed by Debian's minisign, installed by
// station-host install-update end to end.
#include <gtest/gtest.h>

#include <functional>

#include "tests/support/TempDrive.h"
#include "tests/update/UpdateTestSupport.h"

using testing_support::BinDir;
using testing_support::RunCommand;
using testing_support::TempDrive;
using update_test::HostRun;
using update_test::MakePackage;
using update_test::Quote;
using update_test::ReadQueue;
using update_test::RunHost;

namespace {

// The queue each drive starts without, so its presence after a row's install tells that the
// install went through.
const char kQueue[] = "KORA/Update/MirsalUpdate.ini";
// Where a station with keys records the version it installed; the tests look for "Version=N" in
// it.
const char kInstalled[] = "KORA/Keys/Installed.ini";
const char kRefused[] = "Обновление не установлено: ";
// A row whose expected message begins with this prefix is a row that must install (see the loop
// below).
const char kDone[] = "Выбранное обновление содержало 2 файлов";

// Runs station-host in its plain form, with no extra environment.
HostRun Install(const std::string& Package) { return RunHost("install-update " + Quote(Package)); }

// Runs Command in the drive's "keys" folder (where the test's key pairs are).
void InKeys(const TempDrive& Drive, const std::string& Command) {
  std::string out;
  // The folder is made on first use; stderr is joined to stdout so that a failing minisign shows
  // its own message under the command.
  ASSERT_EQ(RunCommand("mkdir -p " + Quote(Drive.Host("keys")) + " && cd " + Quote(Drive.Host("keys")) +
                           " && " + Command + " 2>&1",
                       &out),
            0)
      << Command << "\n"
      << out;
}

std::string Sha256(const TempDrive& Drive, const std::string& Bytes) {
  // Each call overwrites keys/hash.in; the hash is taken from the file's bytes as written.
  Drive.WriteFile("keys/hash.in", Bytes);
  std::string out;
  RunCommand("sha256sum " + Quote(Drive.Host("keys/hash.in")), &out);
  // sha256sum prints the 64 lowercase hex digits first, then the file name, so only those digits
  // are kept.
  return out.substr(0, 64);
}

// The key id minisign writes in a public key's comment.
std::string KeyId(const TempDrive& Drive, const std::string& Pub) {
  const std::string text = Drive.ReadFile("keys/" + Pub);
  // "public key " is 11 characters, so the id runs from just after it to the end of that first
  // line, e.g. "...minisign public key ABC123\n" gives "ABC123".
  const size_t at = text.find("public key ") + 11;
  return text.substr(at, text.find('\n', at) - at);
}

// a.exe is 30003 bytes; b.dll holds a space, so both are distinct from the tampered and
// version-test contents.
const std::string kA = std::string(30000, 'a') + "exe";
const std::string kB = "b dll";

// A manifest for a.exe and b.dll with their hashes (unless left out) and Version.
std::string Manifest(const TempDrive& Drive, int Version, bool HashOfB = true,
                     const std::string& HashOfA = "") {
  // Count=3 with two files listed; Sha2560 defaults to the hash of kA, and HashOfA lets a row pass
  // another file's hash or the same hash in capitals.
  std::string m = "[ExeFiles]\r\nCount=3\r\nFile0=a.exe\r\nExecute0=1\r\nSha2560=" +
                  (HashOfA.empty() ? Sha256(Drive, kA) : HashOfA) + "\r\nFile1=b.dll\r\nCDir1=C:\\KORA\r\n";
  // Left out for the row whose b.dll has no signed hash, and for the unsigned no-keys row.
  if (HashOfB) m += "Sha2561=" + Sha256(Drive, kB) + "\r\n";
  return m + "Version=" + std::to_string(Version) + "\r\n";
}

// minisign's signature of Manifest with keys/Key (a -W key): the .minisig text.
std::string Sign(const TempDrive& Drive, const std::string& Manifest, const std::string& Key,
                 const std::string& Options = "") {
  // minisign signs exactly these bytes; a later edit of the Package's Manifest is then a change
  // after signing.
  Drive.WriteFile("keys/FILES.ini", Manifest);
  InKeys(Drive, "minisign -S " + Options + " -s " + Key + " -m FILES.ini -x FILES.ini.minisig");
  return Drive.ReadFile("keys/FILES.ini.minisig");
}

// Rows build one of these, sign it, then may change the manifest or a file so that what is packed
// differs from what was signed.
struct Package {
  explicit Package(std::string M) : Manifest(std::move(M)) {}
  std::string Manifest;                // FILES.ini as packed
  // A row that needs a broken signature file gives non-empty junk, since an empty one packs no
  // FILES.ini.minisig at all.
  std::string Signature;               // empty: none packed
  std::string A = kA, B = kB;          // the files as packed
};

std::string Pack(const TempDrive& Drive, const std::string& Name, const Package& P) {
  std::vector<std::pair<std::string, std::string>> files = {
      {"FILES.ini", P.Manifest}, {"a.exe", P.A}, {"b.dll", P.B}};
  // FILES.ini.minisig travels next to FILES.ini in the package, only when there is a signature.
  if (!P.Signature.empty()) files.push_back({"FILES.ini.minisig", P.Signature});
  return MakePackage(Drive, Name, files);
}

struct Row {
  const char* Name;
  // Matched by substring in the loop, so only "a.pub" and "b.pub" have any effect.
  const char* StationKeys;  // "a.pub b.pub": copied into C:\KORA\Keys\ ("" none)
  std::function<Package(const TempDrive&)> Make;
  // When Reason is set it replaces Expected, for messages that depend on the drive, such as a key
  // id.
  std::string Expected;     // the message's first words; "" for a reason built below
  std::function<std::string(const TempDrive&)> Reason;
};

// Key pairs a, b, c made by minisign -G -W in every drive.
void MakeKeys(const TempDrive& Drive) {
  // -W makes keys without a password; each drive gets new pairs, so key ids differ between drives
  // and runs.
  for (const char* k : {"a", "b", "c"})
    InKeys(Drive, std::string("minisign -G -W -p ") + k + ".pub -s " + k + ".key");
}

TEST(SignedInstall, AStationWithKeysInstallsOnlyWhatItsKeysSigned) {
  const std::vector<Row> rows = {
      {"signed by the trusted key", "a.pub",
       [](const TempDrive& d) { Package p{Manifest(d, 5)}; p.Signature = Sign(d, p.Manifest, "a.key"); return p; },
       kDone, nullptr},
      {"legacy signature (minisign -l)", "a.pub",
       [](const TempDrive& d) { Package p{Manifest(d, 5)}; p.Signature = Sign(d, p.Manifest, "a.key", "-l"); return p; },
       kDone, nullptr},
      {"unsigned", "a.pub", [](const TempDrive& d) { return Package{Manifest(d, 5)}; },
       std::string(kRefused) + "обновление не подписано.", nullptr},
      {"signed by an untrusted key", "a.pub",
       [](const TempDrive& d) { Package p{Manifest(d, 5)}; p.Signature = Sign(d, p.Manifest, "c.key"); return p; },
       "", [](const TempDrive& d) {
         // The id of c.pub in this drive, which is not in C:\KORA\Keys\.
         return std::string(kRefused) + "обновление подписано ключом " + KeyId(d, "c.pub") +
                ", которому эта станция не доверяет.";
       }},
      {"a file swapped after signing", "a.pub",
       [](const TempDrive& d) {
         Package p{Manifest(d, 5)};
         p.Signature = Sign(d, p.Manifest, "a.key");
         // Same length as kA but other bytes, so only the signed Sha2560 can tell it apart.
         p.A = std::string(30000, 'x') + "exe";
         return p;
       },
       std::string(kRefused) + "файл a.exe отличается от подписанного.", nullptr},
      {"the manifest changed after signing", "a.pub",
       [](const TempDrive& d) {
         Package p{Manifest(d, 5)};
         p.Signature = Sign(d, p.Manifest, "a.key");
         // "Execute0=1" is 10 characters; the signature still covers the old text.
         p.Manifest.replace(p.Manifest.find("Execute0=1"), 10, "Execute0=0");
         return p;
       },
       std::string(kRefused) + "подпись обновления неверна.", nullptr},
      {"a signature of another manifest by the trusted key", "a.pub",
       [](const TempDrive& d) {
         Package p{Manifest(d, 5)};
         // A good signature by the trusted key, but over the Version=6 manifest while the package
         // carries Version=5.
         p.Signature = Sign(d, Manifest(d, 6), "a.key");
         return p;
       },
       std::string(kRefused) + "подпись обновления неверна.", nullptr},
      {"a signature file that is none", "a.pub",
       [](const TempDrive& d) { Package p{Manifest(d, 5)}; p.Signature = "untrusted comment: x\nnot base64\n"; return p; },
       std::string(kRefused) + "подпись обновления повреждена.", nullptr},
      {"a listed file without a hash", "a.pub",
       [](const TempDrive& d) {
         Package p{Manifest(d, 5, false)};
         p.Signature = Sign(d, p.Manifest, "a.key");
         return p;
       },
       std::string(kRefused) + "файл b.dll не имеет подписанной контрольной суммы.", nullptr},
      {"a hash in capitals", "a.pub",
       [](const TempDrive& d) {
         std::string upper = Sha256(d, kA);
         // The test expects uppercase hex to match the file's hash as well.
         for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
         Package p{Manifest(d, 5, true, upper)};
         p.Signature = Sign(d, p.Manifest, "a.key");
         return p;
       },
       kDone, nullptr},
      {"two trusted keys, the second used", "a.pub b.pub",
       [](const TempDrive& d) { Package p{Manifest(d, 5)}; p.Signature = Sign(d, p.Manifest, "b.key"); return p; },
       kDone, nullptr},
      {"no keys: unsigned installs as ever", "",
       [](const TempDrive& d) { return Package{Manifest(d, 5, false)}; }, kDone, nullptr},
      {"no keys: a signature is not looked at", "",
       [](const TempDrive& d) { Package p{Manifest(d, 5)}; p.Signature = "not a signature"; return p; },
       kDone, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    // A fresh drive per row, so no row sees another's queue, keys or Installed.ini.
    TempDrive drive;
    MakeKeys(drive);
    for (const std::string& key : {std::string("a.pub"), std::string("b.pub")})
      if (std::string(row.StationKeys).find(key) != std::string::npos)
        drive.WriteFile("KORA/Keys/" + key, drive.ReadFile("keys/" + key));
    // Make runs after MakeKeys, since signing rows need keys/a.key and friends.
    const std::string package = Pack(drive, "p.Ov9", row.Make(drive));
    const HostRun r = Install(package);
    // Reason runs after Make, against the same drive whose c.pub signed the package.
    const std::string expected = row.Reason ? row.Reason(drive) : row.Expected;
    EXPECT_EQ(r.Out.rfind(expected, 0), 0u) << r.Out;
    // Whether the row must install is read from its expected message, so the status, files and
    // queue checks follow from one place.
    const bool installs = expected.rfind(kDone, 0) == 0;
    EXPECT_EQ(r.Status, installs ? 0 : 1);
    EXPECT_EQ(drive.Exists("KORA/Update/a.exe"), installs);
    EXPECT_EQ(drive.Exists(kQueue), installs);
    // The version is kept only by a station with keys, only after an install.
    EXPECT_EQ(drive.Exists(kInstalled), installs && *row.StationKeys);
    // Refused or not, the extraction directory is cleaned up.
    EXPECT_FALSE(drive.Exists("KORA/Update/AUTO"));
  }
}

// The extraction directory is not emptied before an install; a signature an
// earlier failed install left there must not stand in for one the package lacks.
TEST(SignedInstall, ASignatureLeftFromAnEarlierInstallDoesNotCount) {
  TempDrive drive;
  MakeKeys(drive);
  drive.WriteFile("KORA/Keys/a.pub", drive.ReadFile("keys/a.pub"));
  const std::string manifest = Manifest(drive, 5);
  // Placed in the extraction directory before the install, as a failed earlier run could leave it;
  // the package itself carries no signature.
  drive.WriteFile("KORA/Update/AUTO/FILES.ini.minisig", Sign(drive, manifest, "a.key"));
  const HostRun r = Install(Pack(drive, "p.Ov9", Package(manifest)));
  EXPECT_EQ(r.Status, 1);
  // The whole output must be exactly this message, with nothing after it.
  EXPECT_EQ(r.Out, std::string(kRefused) + "обновление не подписано.\n");
  EXPECT_FALSE(drive.Exists("KORA/Update/a.exe"));
}

TEST(SignedInstall, AnOlderVersionAfterANewerIsRefusedTheSameInstallsAgain) {
  TempDrive drive;
  MakeKeys(drive);
  drive.WriteFile("KORA/Keys/a.pub", drive.ReadFile("keys/a.pub"));
  // Each version gets its own a.exe contents, so which install last moved files is visible in
  // KORA/Update/a.exe.
  auto signedPackage = [&](const std::string& Name, int Version, const std::string& A) {
    Package p{Manifest(drive, Version, true, Sha256(drive, A))};
    p.A = A;
    p.Signature = Sign(drive, p.Manifest, "a.key");
    return Pack(drive, Name, p);
  };
  const std::string v5 = signedPackage("v5.Ov9", 5, "five");
  const std::string v4 = signedPackage("v4.Ov9", 4, "four");
  const std::string v5again = signedPackage("v5b.Ov9", 5, "five again");
  const std::string v12 = signedPackage("v12.Ov9", 12, "twelve");

  HostRun r = Install(v5);
  ASSERT_EQ(r.Status, 0) << r.Out;
  EXPECT_NE(drive.ReadFile(kInstalled).find("Version=5"), std::string::npos);

  r = Install(v4);
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Out, std::string(kRefused) + "версия 4 ниже уже установленной 5.\n");
  // A refused install moves nothing and keeps the recorded version.
  EXPECT_EQ(drive.ReadFile("KORA/Update/a.exe"), "five");  // nothing moved
  EXPECT_NE(drive.ReadFile(kInstalled).find("Version=5"), std::string::npos);

  // The same version as the installed one is taken again.
  r = Install(v5again);
  EXPECT_EQ(r.Status, 0) << r.Out;
  EXPECT_EQ(drive.ReadFile("KORA/Update/a.exe"), "five again");

  // Twelve after five: compared as numbers, not as text ("12" < "5").
  r = Install(v12);
  EXPECT_EQ(r.Status, 0) << r.Out;
  EXPECT_NE(drive.ReadFile(kInstalled).find("Version=12"), std::string::npos);
  // After twelve, five is now below what is installed and is refused the same way four was.
  EXPECT_EQ(Install(v5).Out, std::string(kRefused) + "версия 5 ниже уже установленной 12.\n");
  EXPECT_EQ(ReadQueue(drive.Host(kQueue)).find("unparseable"), std::string::npos);
}

}  // namespace
