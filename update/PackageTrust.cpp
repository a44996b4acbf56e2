/*
 * Decides whether an extracted package may be installed on a station that holds minisign keys.
 * LoadTrustStore gathers the station's "*.pub" keys. InspectPackage checks the signature over the
 * manifest's raw bytes against each key and hashes every listed file. RefusalText reduces that
 * report to the first reason to refuse, or to empty text. SignedPackageRefusal chains these for
 * the install command: it reads FILES.ini and its signature from the extraction directory, and the
 * highest installed signed Version from Installed.ini.
 */
#include "update/PackageTrust.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "platform/CodePages.h"
#include "platform/Files.h"
#include "platform/Find.h"
#include "rtl/Exceptions.h"
#include "rtl/IniFiles.h"
#include "rtl/Streams.h"
#include "update/TrustTexts.h"

namespace update {

using namespace vcl;

namespace {

// A whole file's bytes; false when it cannot be read or holds more than Limit.
bool ReadWholeFile(const AnsiString& Path, std::string& Bytes, size_t Limit = SIZE_MAX) {
  // The stream is opened inside the try, so a failure to open gives false just as a failure to
  // read does. On false, Bytes may still hold a partial read.
  try {
    TFileStream file(Path, fmOpenRead | fmShareDenyWrite);
    Bytes.clear();
    char buffer[1 << 16];
    for (int32_t n; (n = file.Read(buffer, sizeof buffer)) > 0;) {
      // Checked before appending. With a 64 KiB limit, a file one byte longer fails on the chunk
      // that crosses the limit.
      if (Bytes.size() + n > Limit) return false;
      Bytes.append(buffer, n);
    }
    return true;
  } catch (const Exception&) {
    return false;
  }
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

TTrustStore LoadTrustStore(const AnsiString& Dir) {
  TTrustStore store;
  win::TSearchRec found;
  // Hidden files count too: a key hidden from Explorer is still a key.
  for (int rc = win::FindFirst(Dir + "*.pub", win::faHidden | win::faSysFile | win::faArchive |
                                                  win::faReadOnly, found);
       rc == 0; rc = win::FindNext(found)) {
    // Set for every match before it is read, so even an unreadable key file turns checking on and
    // gets every package refused.
    store.Enabled = true;
    std::string text, why;
    TTrustedKey key;
    key.FileName = found.Name;
    if (!ReadWholeFile(Dir + found.Name, text, 64 * 1024)) {
      store.Unreadable.push_back(found.Name + ": cannot be read or too large");
    } else if (!ParsePublicKey(text, key.Key, why)) {
      store.Unreadable.push_back(found.Name + ": " + why);
    } else {
      store.Keys.push_back(key);
    }
  }
  win::FindClose(found);
  return store;
}

bool SameSha256(const AnsiString& Text, const std::string& Hex) {
  // The length test comes first, so the empty text of an unreadable file never matches.
  if (Text.size() != 64 || Hex.size() != 64) return false;
  for (size_t i = 0; i < 64; ++i) {
    const char c = Text[i];
    // Upper-case A to F is folded by setting bit 0x20: 'B' (0x42) becomes 'b' (0x62). Digits and
    // lower-case letters compare unchanged.
    if (!IsHexDigit(c) || static_cast<char>(c >= 'A' && c <= 'F' ? c | 0x20 : c) != Hex[i])
      return false;
  }
  return true;
}

std::string FileSha256(const AnsiString& Path) {
  try {
    TFileStream file(Path, fmOpenRead | fmShareDenyWrite);
    TSha256 sha;
    std::unique_ptr<char[]> buffer(new char[1 << 16]);
    for (int32_t n; (n = file.Read(buffer.get(), 1 << 16)) > 0;) sha.Update(buffer.get(), n);
    return sha.HexDigest();
  } catch (const Exception&) {
    // Any stream error gives empty text, which SameSha256 then refuses on its length.
    return std::string();
  }
}

TTrustReport InspectPackage(const TTrustStore& Store, const std::string& ManifestBytes,
                            const std::string* Signature, const std::vector<TListedFile>& Files,
                            const AnsiString& ExtractDir, std::optional<int32_t> Version) {
  TTrustReport report;
  report.Version = Version;
  if (Signature) {
    TMinisignSignature sig;
    if (!ParseSignature(*Signature, sig, report.SignatureWhy)) {
      report.Signature = TSignatureState::ssUnreadable;
    } else {
      report.KeyId = KeyIdText(sig.KeyId);
      // Stays untrusted only when every key reports scOtherKey, which includes a store with no
      // keys.
      report.Signature = TSignatureState::ssUntrusted;
      // Two key files may hold one key (a copy under another name): any that verifies will do.
      for (const TTrustedKey& key : Store.Keys) {
        const TSignatureCheck check = VerifySignature(sig, key.Key, ManifestBytes);
        // A bad result under one key file is kept, but the loop goes on, so a later copy of the
        // key that verifies turns it good. It stops at the first good.
        if (check == TSignatureCheck::scOtherKey) continue;
        report.KeyFile = key.FileName;
        report.Signature = check == TSignatureCheck::scGood ? TSignatureState::ssGood
                                                            : TSignatureState::ssBad;
        if (check == TSignatureCheck::scGood) break;
      }
    }
  }
  for (const TListedFile& file : Files) {
    // The file is hashed only when it exists and has a hash text, in that order.
    TFileState state = TFileState::fsMatches;
    if (!win::FileExists(ExtractDir + file.Name)) {
      state = TFileState::fsMissing;
    } else if (!file.Sha256) {
      state = TFileState::fsNoHash;
    } else if (!SameSha256(*file.Sha256, FileSha256(ExtractDir + file.Name))) {
      state = TFileState::fsDiffers;
    }
    report.Files.emplace_back(file.Name, state);
  }
  return report;
}

AnsiString RefusalText(const TTrustReport& Report, std::optional<int32_t> Installed) {
  AnsiString why;
  switch (Report.Signature) {
    case TSignatureState::ssAbsent: why = SNotSigned; break;
    case TSignatureState::ssUnreadable: why = SSignatureDamaged; break;
    case TSignatureState::ssUntrusted: why = SUntrustedKeyPrefix + Report.KeyId + SUntrustedKeySuffix; break;
    case TSignatureState::ssBad: why = SBadSignature; break;
    case TSignatureState::ssGood: break;
  }
  // Runs only while no reason has been found, so a signature fault outranks a file fault, and a
  // file fault outranks the version.
  for (size_t i = 0; why.empty() && i < Report.Files.size(); ++i) {
    const auto& [name, state] = Report.Files[i];
    // A name may hold anything, a line break included: escaped, it adds no line.
    const AnsiString shown = win::EscapeControlChars(name);
    if (state == TFileState::fsMissing) why = SFilePrefix + shown + SFileMissing;
    else if (state == TFileState::fsNoHash) why = SFilePrefix + shown + SFileNoHash;
    else if (state == TFileState::fsDiffers) why = SFilePrefix + shown + SFileDiffers;
  }
  if (why.empty() && !Report.Version) why = SNoVersion;
  if (why.empty() && Installed && *Report.Version < *Installed)
    why = SVersionPrefix + IntToStr(*Report.Version) + SVersionBelow + IntToStr(*Installed) + ".";
  return why.empty() ? why : SNotInstalled + why;
}

std::vector<TListedFile> FilesToCheck(const TManifest& Manifest) {
  std::vector<TListedFile> files;
  for (const TManifestEntry& e : Manifest.Entries)
    if (e.Refused.empty() && !e.Reserved) files.push_back({e.Name, e.Sha256});
  return files;
}

AnsiString SignedPackageRefusal(const TTrustStore& Store, const TManifest& Manifest,
                                const AnsiString& ExtractDir) {
  std::string manifestBytes, signature;
  // No manifest reads as no bytes: no signature verifies over them.
  ReadWholeFile(ExtractDir + "FILES.ini", manifestBytes);
  // A signature is four short lines; a package's huge one is not read into memory.
  const bool hasSignature = win::FileExists(ExtractDir + SSignatureName);
  // An unreadable or oversized signature becomes empty text but is still passed as present, so
  // ParseSignature judges it rather than the report calling the package unsigned.
  if (hasSignature && !ReadWholeFile(ExtractDir + SSignatureName, signature, 64 * 1024)) signature.clear();
  const TTrustReport report = InspectPackage(Store, manifestBytes, hasSignature ? &signature : nullptr,
                                             FilesToCheck(Manifest), ExtractDir, Manifest.Version);
  return RefusalText(report, ReadInstalledVersion());
}

std::optional<int32_t> ReadInstalledVersion() {
  TIniFile store(SInstalledVersion);
  // A missing key means no floor: any Version passes the version test.
  if (!store.ValueExists("Signed", "Version")) return std::nullopt;
  // A value that is no integer (damaged by hand) reads as the lowest, so that
  // the next signed package installs and writes it anew.
  return store.ReadInteger("Signed", "Version", INT32_MIN);
}

void WriteInstalledVersion(int32_t Version) {
  // The store's file lives in the keys directory, which may not exist yet.
  win::ForceDirectories(ExcludeTrailingBackslash(SKeysDir));
  TIniFile store(SInstalledVersion);
  store.WriteInteger("Signed", "Version", Version);
}

}  // namespace update
