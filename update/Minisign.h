#pragma once
// minisign's published formats: public keys, secret keys (plain or encrypted
// with scrypt) and signatures, read and written byte for byte as minisign 0.11
// does, and a check that follows `minisign -V`: key id, the signature (the
// prehashed "ED" form over BLAKE2b-512 of the file, or the legacy "Ed" form over
// the file itself) and the global signature over signature and trusted
// comment. Ed25519, BLAKE2b and scrypt are libsodium's, the library minisign
// itself is built on, so both accept and refuse the very same bytes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace update {

using TKeyId = std::array<uint8_t, 8>;

struct TMinisignPublicKey {
  TKeyId KeyId{};
  std::array<uint8_t, 32> Key{};
};

struct TMinisignSecretKey {
  TKeyId KeyId{};
  std::array<uint8_t, 64> Key{};  // libsodium's form: seed then public key
};

struct TMinisignSignature {
  bool Prehashed = true;  // "ED"; false for the legacy "Ed"
  TKeyId KeyId{};
  std::array<uint8_t, 64> Signature{};
  std::string TrustedComment;  // after "trusted comment: "
  std::array<uint8_t, 64> GlobalSignature{};
};

// The key id as minisign prints it: upper-case hex, last byte first, without
// leading zeros (up to 16 digits).
std::string KeyIdText(const TKeyId& Id);

// Readers of the files' text; false with the reason in Why (English).
// A public key file: "untrusted comment: ..." and the key's base64 line; the
// base64 line alone is taken too (as `minisign -P` takes it).
bool ParsePublicKey(std::string_view Text, TMinisignPublicKey& Key, std::string& Why);
bool ParseSignature(std::string_view Text, TMinisignSignature& Signature, std::string& Why);
// Whether the secret key file is encrypted (asks for a password); false also
// when the file is not a secret key at all (ParseSecretKey then says why).
bool SecretKeyIsEncrypted(std::string_view Text);
// Decrypts with Password when the key is encrypted (ignored otherwise); a
// wrong password fails on the key's checksum, as in minisign.
bool ParseSecretKey(std::string_view Text, std::string_view Password, TMinisignSecretKey& Key,
                    std::string& Why);

// A new key pair from the system's random source.
void GenerateKeyPair(TMinisignPublicKey& Public, TMinisignSecretKey& Secret);
std::string FormatPublicKey(const TMinisignPublicKey& Key);
// Encrypted with minisign's scrypt limits when Password is not empty, else
// stored plain as `minisign -G -W` writes it. Throws std::runtime_error when
// the key derivation fails (out of memory).
std::string FormatSecretKey(const TMinisignSecretKey& Key, std::string_view Password);
// A prehashed signature file of Message.
std::string SignMessage(const TMinisignSecretKey& Key, std::string_view Message,
                        std::string_view TrustedComment);

enum class TSignatureCheck { scGood, scOtherKey, scBadSignature, scBadTrustedComment };
// `minisign -V` of Message against one key.
TSignatureCheck VerifySignature(const TMinisignSignature& Signature, const TMinisignPublicKey& Key,
                                std::string_view Message);

// SHA-256 fed piece by piece (a file of any size); the digest as 64
// lower-case hex digits.
class TSha256 {
 public:
  TSha256();
  ~TSha256();
  TSha256(const TSha256&) = delete;
  TSha256& operator=(const TSha256&) = delete;
  void Update(const void* Bytes, size_t Count);
  std::string HexDigest();

 private:
  struct TState;
  std::unique_ptr<TState> F;
};
std::string Sha256Hex(std::string_view Bytes);

}  // namespace update
