/*
 * Builds a ZIP archive in memory from stored, password-encrypted entries. For each entry it picks
 * the stored name form, takes the CRC-32 of the plain bytes, and encrypts them with the
 * traditional cipher or WinZip AES-256. It then appends a local header and the data to the
 * archive, and the matching central record to a separate directory buffer. Both records copy one
 * shared field block, so their sizes, CRC and method agree. After the last entry the directory is
 * appended, followed by an end record pointing back at it.
 */
#include "tools/PackageWriter.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <memory>
#include <stdexcept>

#include "platform/CodePages.h"
#include "platform/Times.h"
#include "zip/codecs/Crc32.h"
#include "zip/codecs/Crypt.h"

namespace tools {

namespace {

// Bit 0 marks an encrypted entry; bit 11 says the name is UTF-8.
constexpr uint16_t kFlagEncrypted = 0x0001, kFlagUtf8Name = 0x0800;
// Method 99 marks WinZip AES; the real method, stored, goes in the AES extra field.
constexpr uint16_t kMethodStored = 0, kMethodAes = 99;
// WinZip AES, strength 3 (256-bit key): 16-byte salt, 2-byte password
// verifier, 10-byte authentication code after the data.
constexpr int kAesSalt = 16, kAesVerifier = 2, kAesMac = 10, kAesKey = 32;

// Little-endian, as every ZIP field is: Put16(out, 0x0102) appends 02 then 01, and bits above 16
// are dropped.
void Put16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// Fills salts and the traditional header; a libcrypto failure throws, so no entry is written with
// unfilled bytes.
void Random(uint8_t* Bytes, int Count) {
  if (RAND_bytes(Bytes, Count) != 1) throw std::runtime_error("no random bytes from libcrypto");
}

// The name as stored, and whether it is UTF-8.
std::pair<std::string, bool> StoredName(const std::string& Ansi) {
  // A byte below 0x80 passes unchanged. Any other byte is turned into its character through the
  // ANSI code page, and the OEM table is searched from 0x80 to 0xFF for the same character, so an
  // all-ASCII name comes back as it is, with false.
  std::string oem;
  for (char c : Ansi) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      oem += c;
      continue;
    }
    const char32_t cp = win::AnsiToWide(std::string(1, c))[0];
    int found = -1;
    for (int o = 0x80; o < 0x100 && found < 0; ++o)
      if (win::OemCharToUnicode(static_cast<unsigned char>(o)) == cp) found = o;
    // One character without an OEM form sends the whole name to UTF-8 with the flag, not just that
    // character.
    if (found < 0) return {win::AnsiToUtf8(Ansi), true};
    oem += static_cast<char>(found);
  }
  return {oem, false};
}

// Traditional encryption: a 12-byte header whose last byte is the CRC's
// high byte (the check byte readers test), then the data.
std::string Traditional(const std::string& Bytes, const std::string& Password, uint32_t Crc) {
  // Each byte is XORed with the current key stream byte before the keys are updated with the plain
  // byte; a reader needs the same order.
  kp::TZipKeys keys;
  keys.InitKeys(Password);
  uint8_t header[kp::EncryptionHeaderSize];
  // Random bytes, then the check byte; the header is encrypted first, so the data's key stream
  // depends on it.
  Random(header, sizeof header - 1);
  header[sizeof header - 1] = static_cast<uint8_t>(Crc >> 24);
  std::string out;
  out.reserve(sizeof header + Bytes.size());
  auto encrypt = [&](uint8_t plain) {
    out += static_cast<char>(plain ^ keys.DecryptByte());
    keys.UpdateKeys(plain);
  };
  for (uint8_t b : header) encrypt(b);
  for (char c : Bytes) encrypt(static_cast<uint8_t>(c));
  return out;
}

// WinZip AES: keys by PBKDF2-HMAC-SHA1 (1000 rounds), AES in counter mode
// with a little-endian counter from 1, HMAC-SHA1 over the encrypted data.
std::string Aes256(const std::string& Bytes, const std::string& Password) {
  // The 66 derived bytes split into the AES key (first 32), the HMAC key (next 32) and the 2-byte
  // verifier (last).
  uint8_t salt[kAesSalt];
  Random(salt, sizeof salt);
  uint8_t derived[2 * kAesKey + kAesVerifier];
  if (PKCS5_PBKDF2_HMAC_SHA1(Password.data(), static_cast<int>(Password.size()), salt, sizeof salt,
                             1000, sizeof derived, derived) != 1)
    throw std::runtime_error("PBKDF2 failed in libcrypto");
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                      EVP_CIPHER_CTX_free);
  // ECB without padding over counter blocks is counter mode by hand: each encrypted counter is a
  // key stream block XORed onto the data.
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_ecb(), nullptr, derived, nullptr) != 1)
    throw std::runtime_error("AES failed in libcrypto");
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
  std::string cipher = Bytes;
  uint8_t counter[16] = {}, stream[16];
  for (size_t at = 0; at < cipher.size(); at += 16) {
    // Increments the counter as a little-endian number before each block, so the first block uses
    // 1; when byte 0 wraps from 255 to 0, byte 1 is raised.
    for (int i = 0; i < 16 && ++counter[i] == 0; ++i) {
    }
    int n = 0;
    if (EVP_EncryptUpdate(ctx.get(), stream, &n, counter, 16) != 1 || n != 16)
      throw std::runtime_error("AES failed in libcrypto");
    // A partial last block XORs only the remaining bytes, so the cipher text keeps the plain
    // text's length.
    for (size_t i = 0; i < 16 && at + i < cipher.size(); ++i) cipher[at + i] ^= static_cast<char>(stream[i]);
  }
  uint8_t mac[EVP_MAX_MD_SIZE];
  unsigned macSize = 0;
  if (!HMAC(EVP_sha1(), derived + kAesKey, kAesKey, reinterpret_cast<const uint8_t*>(cipher.data()),
            cipher.size(), mac, &macSize))
    throw std::runtime_error("HMAC failed in libcrypto");
  // Salt, verifier, cipher text, then the first 10 bytes of the 20-byte SHA-1 MAC, which covers
  // only the cipher text.
  std::string out(reinterpret_cast<const char*>(salt), sizeof salt);
  out.append(reinterpret_cast<const char*>(derived + 2 * kAesKey), kAesVerifier);
  out += cipher;
  out.append(reinterpret_cast<const char*>(mac), kAesMac);
  return out;
}

}  // namespace

std::string WritePackage(const std::vector<TPackageEntry>& Entries, const std::string& Password,
                         bool Aes, int64_t ModTime) {
  if (Entries.size() > 0xFFFF) throw std::runtime_error("too many files for a ZIP without Zip64");
  const uint32_t dosTime = static_cast<uint32_t>(win::UnixTimeToDosDateTime(static_cast<time_t>(ModTime)));
  // AES entries need version 5.1; the traditional cipher 2.0.
  const uint16_t version = Aes ? 51 : 20;
  std::string archive, directory;
  for (const TPackageEntry& e : Entries) {
    // Leaves room for the cipher overhead and headers; the first test runs first, so the
    // subtraction in the second cannot wrap.
    if (e.Bytes.size() > 0xFFFFFFFFull - 64 || archive.size() > 0xFFFFFFFFull - e.Bytes.size() - 1024)
      throw std::runtime_error(e.Name + ": too large for a ZIP without Zip64");
    const auto [name, utf8] = StoredName(e.Name);
    // CRC-32 of the plain bytes, from all ones and inverted at the end; the traditional check byte
    // needs it even though AE-2 stores 0.
    const uint32_t crc =
        ~kp::UpdateCRC(0xFFFFFFFFu, reinterpret_cast<const uint8_t*>(e.Bytes.data()), e.Bytes.size());
    const std::string data = Aes ? Aes256(e.Bytes, Password) : Traditional(e.Bytes, Password, crc);
    std::string extra;
    if (Aes) {  // the AES extra field: AE-2 (no CRC stored), "AE", strength, real method
      Put16(extra, 0x9901);
      Put16(extra, 7);
      Put16(extra, 2);
      extra += "AE";
      extra += static_cast<char>(3);
      Put16(extra, kMethodStored);
    }
    const uint16_t flags = kFlagEncrypted | (utf8 ? kFlagUtf8Name : 0);
    // Taken before this entry is appended, so it is the local header's offset that the central
    // record points to.
    const uint32_t offset = static_cast<uint32_t>(archive.size());
    // The fields local header and central record share, from "version needed" on.
    std::string common;
    Put16(common, version);
    Put16(common, flags);
    Put16(common, Aes ? kMethodAes : kMethodStored);
    Put32(common, dosTime);
    Put32(common, Aes ? 0 : crc);
    // The compressed size is the encrypted length, including the cipher header or the salt,
    // verifier and MAC.
    Put32(common, static_cast<uint32_t>(data.size()));
    Put32(common, static_cast<uint32_t>(e.Bytes.size()));
    Put16(common, static_cast<uint32_t>(name.size()));
    Put16(common, static_cast<uint32_t>(extra.size()));

    Put32(archive, 0x04034b50);
    archive += common;
    archive += name;
    archive += extra;
    archive += data;

    Put32(directory, 0x02014b50);
    Put16(directory, version);  // made by: MS-DOS
    directory += common;
    Put16(directory, 0);     // comment length
    Put16(directory, 0);     // disk number
    Put16(directory, 0);     // internal attributes
    Put32(directory, 0x20);  // external attributes: archive
    Put32(directory, offset);
    directory += name;
    directory += extra;
  }
  // The 22 bytes are the end record, so the directory's size and offset fit 32 bits.
  if (archive.size() + directory.size() > 0xFFFFFFFFull - 22)
    throw std::runtime_error("the package is too large for a ZIP without Zip64");
  const uint32_t directoryOffset = static_cast<uint32_t>(archive.size());
  archive += directory;
  // End record: disk 0 for this disk and for the directory, the entry count on this disk and in
  // total, the directory's size and offset, and no comment.
  Put32(archive, 0x06054b50);
  Put16(archive, 0);
  Put16(archive, 0);
  Put16(archive, static_cast<uint32_t>(Entries.size()));
  Put16(archive, static_cast<uint32_t>(Entries.size()));
  Put32(archive, static_cast<uint32_t>(directory.size()));
  Put32(archive, directoryOffset);
  Put16(archive, 0);
  return archive;
}

}  // namespace tools
