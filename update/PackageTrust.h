#pragma once
// Signed update packages. A station that holds at least one minisign public
// key ("*.pub") in "C:\KORA\Keys\" installs a package only when its manifest
// is signed by one of those keys ("FILES.ini.minisig" beside it), every listed
// file matches its signed "Sha256" + i, and its "Version" is not below the
// highest one installed from a signed package. A station without keys looks
// at none of this. The support tool's check reads the same report.
// Paths are Windows paths; names and texts CP1251.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rtl/SysUtils.h"
#include "update/Manifest.h"
#include "update/Minisign.h"

namespace update {

using vcl::AnsiString;

inline constexpr char SKeysDir[] = "C:\\KORA\\Keys\\";
// The highest Version installed from a signed package ([Signed] Version).
inline constexpr char SInstalledVersion[] = "C:\\KORA\\Keys\\Installed.ini";
inline constexpr char SSignatureName[] = "FILES.ini.minisig";

struct TTrustedKey {
  AnsiString FileName;  // the key file's name, for messages
  TMinisignPublicKey Key;
};

struct TTrustStore {
  bool Enabled = false;               // some "*.pub" is there, readable or not
  std::vector<TTrustedKey> Keys;      // those that read as keys
  std::vector<AnsiString> Unreadable; // "name: why" for the others
};
// The "*.pub" files of Dir (a Windows path ending in '\').
TTrustStore LoadTrustStore(const AnsiString& Dir);

// One file the installer would move: its file-name part and the manifest's
// "Sha256" + i text (absent: no such key).
struct TListedFile {
  AnsiString Name;
  std::optional<AnsiString> Sha256;
};

enum class TSignatureState { ssAbsent, ssUnreadable, ssUntrusted, ssBad, ssGood };
enum class TFileState { fsMatches, fsMissing, fsNoHash, fsDiffers };

struct TTrustReport {
  TSignatureState Signature = TSignatureState::ssAbsent;
  std::string SignatureWhy;  // ssUnreadable: why (English)
  std::string KeyId;         // as minisign prints it, once the signature is read
  AnsiString KeyFile;        // ssGood, ssBad: the trusted key file it names
  std::vector<std::pair<AnsiString, TFileState>> Files;  // in the manifest's order
  std::optional<int32_t> Version;  // [ExeFiles] Version, when an integer
};

// Reads the signature (null: the package has none) of ManifestBytes against
// the store's keys, hashes each listed file found in ExtractDir, and takes
// the manifest's Version.
TTrustReport InspectPackage(const TTrustStore& Store, const std::string& ManifestBytes,
                            const std::string* Signature, const std::vector<TListedFile>& Files,
                            const AnsiString& ExtractDir, std::optional<int32_t> Version);

// The operator's text, "Обновление не установлено: " and the first reason
// the report gives for refusing; empty when a station whose highest signed
// Version is Installed (none yet: absent) may install the package.
AnsiString RefusalText(const TTrustReport& Report, std::optional<int32_t> Installed);

// The install command's check, before anything is moved: the package
// extracted into ExtractDir (its manifest read as Manifest, its bytes in
// ExtractDir + "FILES.ini") against a station's store that is Enabled.
// The operator's text when refused, else empty.
AnsiString SignedPackageRefusal(const TTrustStore& Store, const TManifest& Manifest,
                                const AnsiString& ExtractDir);
// The files of the walk a station would move and so must check: those the
// walk does not skip by name.
std::vector<TListedFile> FilesToCheck(const TManifest& Manifest);

// The version store; absent when nothing signed was installed yet.
std::optional<int32_t> ReadInstalledVersion();
// Replaces the store in one step (raises as TIniFile does when it cannot).
void WriteInstalledVersion(int32_t Version);

// Whether Text is 64 hex digits (either case) equal to the lower-case Hex.
bool SameSha256(const AnsiString& Text, const std::string& Hex);
// SHA-256 of a file (Windows path); empty when it cannot be read.
std::string FileSha256(const AnsiString& Path);

}  // namespace update
