#pragma once
// WinZip AES decryption of one entry: keys from the password by
// PBKDF2-HMAC-SHA1 (1000 rounds) over the entry's salt, the two-byte password
// verifier, AES in counter mode (a 128-bit little-endian counter from 1) and
// the authentication code, the first 10 bytes of HMAC-SHA1 over the
// encrypted data. AES, SHA-1, HMAC and PBKDF2 are OpenSSL's libcrypto, loaded
// at the first AES entry (zip/codecs/LibCrypto.h).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace kp {

class TAesDecryptor {
 public:
  static constexpr int VerifierSize = 2;
  static constexpr int MacSize = 10;
  // Salt length for key strength 1, 2, 3 (128-, 192-, 256-bit keys).
  static int SaltSize(int Strength) { return 4 + 4 * Strength; }

  // Why no AES entry can be decrypted here (libcrypto could not be loaded),
  // or empty. Start fails then, whatever the password.
  static std::string Unavailable();

  TAesDecryptor();
  ~TAesDecryptor();
  TAesDecryptor(const TAesDecryptor&) = delete;
  TAesDecryptor& operator=(const TAesDecryptor&) = delete;

  // Derives the keys; false when Password does not give the stored verifier
  // (or the library failed), and the decryptor is then not usable.
  bool Start(const std::string& Password, int Strength, const uint8_t* Salt,
             const uint8_t* Verifier);
  // Decrypts Count bytes in place, taking them into the authentication code first.
  void Decrypt(uint8_t* Buffer, size_t Count);
  // Takes encrypted bytes into the authentication code without decrypting them.
  void Authenticate(const uint8_t* Buffer, size_t Count);
  // Whether the stored code equals the one computed over the data so far.
  bool CheckMac(const uint8_t* StoredMac);

 private:
  struct TState;
  std::unique_ptr<TState> F;
};

}  // namespace kp
