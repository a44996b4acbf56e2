/*
 * Implements the check command: it extracts the package into a scratch directory, reads FILES.ini
 * through ReadManifest, prints what a station would queue and gathers every fault in one problems
 * list. Extraction failures, manifest faults, unread entries, the signature state from
 * InspectPackage and the state of each file all go into that list, so one run reports everything.
 * The trust store is loaded only with --keys, and store.Enabled then decides whether missing
 * Sha256 values count and whether the station's refusal text is checked. The result is 0 when the
 * list stays empty and 1 otherwise; bad usage leaves through Fail.
 */
#include "tools/upd-pack-check.h"

#include <cstdio>
#include <filesystem>

#include "platform/Paths.h"
#include "rtl/IniFiles.h"
#include "tools/upd-pack-files.h"
#include "update/Manifest.h"
#include "update/PackageTrust.h"
#include "update/UpdateTexts.h"
#include "zip/VCLUnZip.h"

namespace updpack {

namespace {

using namespace update;
using vcl::IntToStr;
namespace fs = std::filesystem;

// HaveKeys records whether --keys was given at all, so an empty Keys value is not taken for its
// absence.
struct TCheckOptions {
  std::string Package;
  bool HaveKeys = false;
  std::string Keys;
};

TCheckOptions ParseCheck(const std::vector<std::string>& Args) {
  TCheckOptions o;
  std::vector<std::string> positional;
  for (size_t i = 0; i < Args.size(); ++i) {
    if (Args[i] == "--keys") {
      // Checked before the ++i below, so a trailing --keys never reads past the end of Args.
      if (i + 1 >= Args.size()) Fail("check: option --keys needs a directory", 2);
      o.HaveKeys = true;
      o.Keys = Args[++i];
    } else if (Args[i].size() > 1 && Args[i][0] == '-') {
      Fail("check: unknown option " + Args[i], 2);
    } else {
      positional.push_back(Args[i]);
    }
  }
  if (positional.size() != 1) Fail("check needs one PACKAGE", 2);
  o.Package = positional[0];
  return o;
}

// Extracts the package flat into Dir with the package password, as the
// install command does; one line for each entry that failed.
std::vector<std::string> Extract(const std::string& Package, const AnsiString& Dir) {
  std::vector<std::string> failures;
  kp::TVCLUnZip unzip(nullptr);
  // The archive name is made absolute and converted to the Windows form the ZIP reader takes, so a
  // relative path from the command line still resolves.
  unzip.SetZipName(win::FromHostPath(fs::absolute(Package).string()));
  unzip.SetDestDir(Dir);
  unzip.SetRootDir(Dir);
  unzip.SetDoAll(true);
  unzip.SetPassword(SPackagePassword);
  unzip.SetDoProcessMessages(false);
  // Both callbacks capture failures and unzip by reference and run only inside UnZip below, while
  // both are alive. A file-open error is reported with the reader's own SkipMessage, and every
  // other skip reason is put down to the password or the data.
  unzip.OnSkippingFile = [&](vcl::TObject*, kp::TSkipReason Reason, const AnsiString& Name, int) {
    failures.push_back(Shown(Name) + ": " +
                       (Reason == kp::srFileOpenError ? "a name a station refuses: " + Shown(unzip.SkipMessage())
                                                      : std::string("wrong package password or damaged data")));
  };
  // The damaged entry is named by the directory and file name the reader holds for Index.
  unzip.OnBadCRC = [&](vcl::TObject*, int, int, int Index) {
    const kp::TZipHeaderInfo& e = unzip.Entry(Index);
    failures.push_back(Shown(e.Directory() + e.FileName()) + ": damaged data (CRC)");
  };
  unzip.UnZip();
  // Checked after UnZip, so a rebuilt directory is reported even when every entry extracted.
  if (unzip.DirectoryRebuilt()) failures.push_back("the archive's directory is damaged");
  return failures;
}

}  // namespace

int Check(const std::vector<std::string>& Args) {
  const TCheckOptions o = ParseCheck(Args);
  // A missing path or a directory fails here with status 2, before any scratch directory is made.
  if (!fs::is_regular_file(o.Package)) Fail(o.Package + ": cannot be read", 2);
  // temp removes the extracted files when Check returns or when Fail throws.
  TTempDir temp;
  std::vector<std::string> problems;
  for (const std::string& f : Extract(o.Package, temp.Windows())) problems.push_back(f);

  // Extraction is flat, so the manifest is looked for at the top of the scratch directory.
  const std::string manifestPath = temp.Host() + "/FILES.ini";
  if (!fs::exists(manifestPath)) problems.push_back("no FILES.ini in the package: a station installs nothing");
  // The raw bytes are kept for InspectPackage, which checks the signature over them; an absent
  // manifest gives empty bytes.
  const std::string manifestBytes = fs::exists(manifestPath) ? ReadHost(manifestPath) : std::string();
  const vcl::TMemIniFile manifestFile(temp.Windows() + "FILES.ini");
  const TManifest manifest = ReadManifest(manifestFile);

  std::printf("Count %d, Enabled %d, Version %s\n", manifest.Count, manifest.Enabled ? 1 : 0,
              manifest.Version ? std::to_string(*manifest.Version).c_str() : "none");
  // Only one of these two problems is reported: a Count of zero or less hides the Enabled check.
  if (manifest.Count <= 0) problems.push_back("Count is " + std::to_string(manifest.Count) + ": a station queues nothing");
  else if (!manifest.Enabled) problems.push_back("Enabled is 0: a station queues nothing");
  std::printf("A station would queue:\n");
  // Entries refused by StationNameRefusal become problems and are left out of the queue listing by
  // the continue.
  for (const TManifestEntry& e : manifest.Entries) {
    const std::string entry = "File" + std::to_string(e.Index) + " \"" + Shown(e.Name) + "\"";
    AnsiString why = StationNameRefusal(e.Name);
    if (!why.empty()) {
      problems.push_back(entry + ": a name a station refuses: " + why);
      continue;
    }
    std::printf("  %s  CDir=%s SDir=%s MDir=%s Execute=%d Params=%d\n", Shown(e.Name).c_str(),
                Shown(e.CDir).c_str(), Shown(e.SDir).c_str(), Shown(e.MDir).c_str(), e.Execute,
                e.Params);
  }
  // Unread lists manifest indexes the walk did not read; the entry's name is read again from the
  // ini file so the message can quote it next to Count.
  for (int64_t i : manifest.Unread)
    problems.push_back("File" + std::to_string(i) + " \"" +
                       Shown(manifestFile.ReadString(kExeFiles, "File" + IntToStr(i), "")) +
                       "\" is never read: Count is " + std::to_string(manifest.Count));

  // Stays default-constructed when --keys is not given.
  TTrustStore store;
  if (o.HaveKeys) {
    // The key directory is passed in Windows form with a trailing backslash, like
    // TTempDir::Windows.
    store = LoadTrustStore(win::FromHostPath(fs::absolute(o.Keys).string()) + "\\");
    // Unreadable key files are printed only; they do not count as problems.
    for (const AnsiString& bad : store.Unreadable) std::printf("key file %s\n", Shown(bad).c_str());
    if (!store.Enabled) std::printf("no *.pub in %s: a station without keys is assumed\n", o.Keys.c_str());
  }
  const std::string sigPath = temp.Host() + "/" + SSignatureName;
  const bool signedPackage = fs::exists(sigPath);
  const std::string signature = signedPackage ? ReadHost(sigPath) : std::string();
  // A null signature pointer tells InspectPackage the package is unsigned. FilesToCheck takes the
  // files to hash from the manifest, and temp.Windows() says where they were extracted.
  const TTrustReport report = InspectPackage(store, manifestBytes, signedPackage ? &signature : nullptr,
                                             FilesToCheck(manifest), temp.Windows(), manifest.Version);
  // Only an unreadable or a bad signature is a problem here. An absent or untrusted signature is
  // printed and accepted, and any refusal it causes for a station with keys is caught by
  // RefusalText below.
  switch (report.Signature) {
    case TSignatureState::ssAbsent: std::printf("signature: none\n"); break;
    case TSignatureState::ssUnreadable:
      std::printf("signature: unreadable (%s)\n", report.SignatureWhy.c_str());
      problems.push_back("the signature cannot be read: " + report.SignatureWhy);
      break;
    case TSignatureState::ssUntrusted:
      std::printf("signature: key id %s, %s\n", report.KeyId.c_str(),
                  store.Enabled ? "not trusted" : "not checked (no keys)");
      break;
    case TSignatureState::ssBad:
      std::printf("signature: key id %s, trusted (%s), DOES NOT VERIFY\n", report.KeyId.c_str(),
                  Shown(report.KeyFile).c_str());
      problems.push_back("the signature does not verify with " + Shown(report.KeyFile));
      break;
    case TSignatureState::ssGood:
      std::printf("signature: key id %s, trusted (%s), verified\n", report.KeyId.c_str(),
                  Shown(report.KeyFile).c_str());
      break;
  }
  // A listed file without a Sha256 value is a problem only when keys are loaded.
  for (const auto& [name, state] : report.Files) {
    if (state == TFileState::fsMissing) problems.push_back("\"" + Shown(name) + "\": listed, not in the package");
    else if (state == TFileState::fsDiffers) problems.push_back("\"" + Shown(name) + "\": differs from its Sha256");
    else if (state == TFileState::fsNoHash && store.Enabled) problems.push_back("\"" + Shown(name) + "\": no Sha256");
  }
  if (store.Enabled) {
    // An empty refusal text means a station with these keys would accept the package.
    const AnsiString refusal = RefusalText(report, std::nullopt);
    if (!refusal.empty()) problems.push_back("a station with these keys says: " + Shown(refusal));
  }
  if (problems.empty()) {
    std::printf("OK: a station %s installs all of it\n", store.Enabled ? "with these keys" : "without keys");
    return 0;
  }
  for (const std::string& p : problems) std::printf("problem: %s\n", p.c_str());
  return 1;
}


}  // namespace updpack
