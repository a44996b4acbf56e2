/*
 * Reads and writes minisign public keys, secret keys and signatures, and signs and verifies with
 * libsodium. Each text form is a comment line followed by base64 lines whose bytes begin with a
 * two-byte algorithm tag and an 8-byte key id. The parsers split text with Lines, decode with
 * DecodeBase64 and copy fields out by fixed offsets. A secret key may be encrypted by XORing a
 * scrypt stream over its id, key and checksum, and that BLAKE2b checksum is what reveals a wrong
 * password. SignMessage always writes prehashed signatures, while VerifySignature accepts both
 * kinds; TSha256 and Sha256Hex give SHA-256 hex digests.
 */
#include "update/Minisign.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace update {

namespace {

// Key and signature texts begin with an untrusted comment line. A signature's third line carries
// the trusted prefix, and the global signature covers the text that follows it.
constexpr char kUntrustedPrefix[] = "untrusted comment: ";
constexpr char kTrustedPrefix[] = "trusted comment: ";
// Fixed first lines written by FormatSecretKey and SignMessage. The parsers check only the shared
// prefix, not the rest of these lines.
constexpr char kSecretKeyComment[] = "untrusted comment: minisign encrypted secret key";
constexpr char kSignatureComment[] = "untrusted comment: signature from minisign secret key";

// Algorithm tags: Ed25519 ("Ed"), the same over BLAKE2b-512 of the file ("ED"),
// scrypt for the secret key's encryption ("Sc", or two zero bytes: none), and
// BLAKE2b-256 for the secret key's checksum ("B2").
constexpr uint8_t kSigLegacy[2] = {'E', 'd'};
constexpr uint8_t kSigHashed[2] = {'E', 'D'};
constexpr uint8_t kKdfScrypt[2] = {'S', 'c'};
constexpr uint8_t kKdfNone[2] = {0, 0};
constexpr uint8_t kChkBlake2b[2] = {'B', '2'};

// Public key: algorithm, key id, Ed25519 public key.
constexpr size_t kPublicKeySize = 2 + 8 + 32;
// Signature line: algorithm, key id, Ed25519 signature.
constexpr size_t kSignatureSize = 2 + 8 + 64;
// Secret key: algorithm, KDF, checksum algorithm, salt, opslimit and memlimit
// (64-bit little-endian), then the part the KDF's stream is laid over: key
// id, Ed25519 secret key, checksum.
constexpr size_t kSaltOffset = 6, kOpsOffset = 38, kMemOffset = 46, kKeyOffset = 54;
// The encrypted region is an 8-byte id, a 64-byte secret key and a 32-byte checksum: 104 bytes
// from offset 54, making 158 in all. The 32-byte salt starts at 6, opslimit at 38 and memlimit at
// 46.
constexpr size_t kEncryptedSize = 8 + 64 + 32;
constexpr size_t kSecretKeySize = kKeyOffset + kEncryptedSize;

void Init() {
  // sodium_init returns 1 when it has already run, so the repeated calls from each entry point
  // throw only on a real failure.
  if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
}

bool Refuse(std::string& Why, const char* Text) {
  Why = Text;
  return false;
}

// The text's lines without their CR LF or LF, as minisign trims them.
std::vector<std::string_view> Lines(std::string_view Text) {
  // The views point into Text, so the caller's text must outlive them. "a\r\nb\n" gives {"a",
  // "b"}: a final newline adds no empty line, but a blank line in the middle stays as an empty
  // view.
  std::vector<std::string_view> lines;
  while (!Text.empty()) {
    size_t end = Text.find('\n');
    std::string_view line = Text.substr(0, end);
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    Text.remove_prefix(end + 1);
  }
  return lines;
}

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// Standard base64 with padding, decoding to exactly Size bytes.
bool DecodeBase64(std::string_view Line, size_t Size, std::vector<uint8_t>& Out) {
  // The spare byte lets input that decodes to Size + 1 bytes finish and then fail the length
  // check. Requiring end to reach the line's end rejects anything after the base64, such as
  // spaces.
  Out.assign(Size + 1, 0);
  size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(Out.data(), Out.size(), Line.data(), Line.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != Line.data() + Line.size() || length != Size)
    return false;
  Out.resize(Size);
  return true;
}

std::string EncodeBase64(const uint8_t* Bytes, size_t Count) {
  // The encoded length counts the terminating NUL, so the string is cut back to its text with
  // strlen.
  std::string out(sodium_base64_encoded_len(Count, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), Bytes, Count, sodium_base64_VARIANT_ORIGINAL);
  out.resize(std::strlen(out.c_str()));
  return out;
}

uint64_t LoadLe64(const uint8_t* p) {
  uint64_t v = 0;
  // Byte 7 is shifted in first and byte 0 last, so bytes 01 02 00 00 00 00 00 00 read as 0x0201.
  for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

void StoreLe64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// BLAKE2b-256 over the signature algorithm, the key id and the secret key.
std::array<uint8_t, 32> SecretKeyChecksum(const uint8_t* SigAlg, const TMinisignSecretKey& Key) {
  // SigAlg points at the start of the secret key bytes, so the two bytes hashed are its algorithm
  // tag. FormatSecretKey and ParseSecretKey compute the checksum the same way.
  std::array<uint8_t, 32> chk{};
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, chk.size());
  crypto_generichash_update(&state, SigAlg, 2);
  crypto_generichash_update(&state, Key.KeyId.data(), Key.KeyId.size());
  crypto_generichash_update(&state, Key.Key.data(), Key.Key.size());
  crypto_generichash_final(&state, chk.data(), chk.size());
  return chk;
}

// The scrypt stream laid over the key id, secret key and checksum.
bool KdfStream(std::string_view Password, const uint8_t* Salt, uint64_t OpsLimit,
               uint64_t MemLimit, uint8_t (&Stream)[kEncryptedSize]) {
  // The scrypt output is as long as the encrypted region and is XORed over it, so one call serves
  // both encryption and decryption.
  return crypto_pwhash_scryptsalsa208sha256(Stream, sizeof Stream, Password.data(),
                                            Password.size(), Salt, OpsLimit,
                                            static_cast<size_t>(MemLimit)) == 0;
}

// The secret key's decoded bytes; false when the text holds none.
bool SecretKeyBytes(std::string_view Text, std::vector<uint8_t>& Bytes, std::string& Why) {
  const std::vector<std::string_view> lines = Lines(Text);
  // Only the header tags are checked: the signature algorithm at 0, the checksum algorithm at 4,
  // and the KDF at 2, which must be scrypt or none.
  if (lines.size() < 2 || !StartsWith(lines[0], kUntrustedPrefix))
    return Refuse(Why, "not a minisign secret key (no \"untrusted comment:\" line)");
  if (!DecodeBase64(lines[1], kSecretKeySize, Bytes))
    return Refuse(Why, "not a minisign secret key (its key line is no key)");
  if (std::memcmp(Bytes.data(), kSigLegacy, 2) != 0)
    return Refuse(Why, "unsupported signature algorithm in the secret key");
  if (std::memcmp(Bytes.data() + 4, kChkBlake2b, 2) != 0)
    return Refuse(Why, "unsupported checksum algorithm in the secret key");
  if (std::memcmp(Bytes.data() + 2, kKdfScrypt, 2) != 0 && std::memcmp(Bytes.data() + 2, kKdfNone, 2) != 0)
    return Refuse(Why, "unsupported key derivation function in the secret key");
  return true;
}

}  // namespace

std::string KeyIdText(const TKeyId& Id) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  // The id is printed as a little-endian number: bytes from last to first, two uppercase hex
  // digits each.
  for (size_t i = Id.size(); i-- > 0;) {
    text += digits[Id[i] >> 4];
    text += digits[Id[i] & 15];
  }
  // minisign prints the id as a number, without leading zeros; support
  // looks a key up by that text, so it must read the same here.
  const size_t first = std::min(text.find_first_not_of('0'), text.size() - 1);
  // Taking the min with size - 1 keeps at least one digit. Id bytes 34 12 00 00 00 00 00 00 give
  // 0000000000001234, printed as 1234.
  return text.substr(first);
}

bool ParsePublicKey(std::string_view Text, TMinisignPublicKey& Key, std::string& Why) {
  Init();
  const std::vector<std::string_view> lines = Lines(Text);
  std::string_view line;
  // A lone line is taken as the bare base64 key. With two or more lines, the first must be the
  // untrusted comment and the second the key; later lines are ignored.
  if (lines.size() == 1) {
    line = lines[0];
  } else if (lines.size() >= 2 && StartsWith(lines[0], kUntrustedPrefix)) {
    line = lines[1];
  } else {
    return Refuse(Why, "not a minisign public key (no \"untrusted comment:\" line)");
  }
  std::vector<uint8_t> bytes;
  if (!DecodeBase64(line, kPublicKeySize, bytes))
    return Refuse(Why, "not a minisign public key (its key line is no key)");
  // Public keys always carry the Ed tag, whichever kind of signature they later check.
  if (std::memcmp(bytes.data(), kSigLegacy, 2) != 0)
    return Refuse(Why, "unsupported signature algorithm in the public key");
  std::memcpy(Key.KeyId.data(), bytes.data() + 2, 8);
  std::memcpy(Key.Key.data(), bytes.data() + 10, 32);
  return true;
}

bool ParseSignature(std::string_view Text, TMinisignSignature& Signature, std::string& Why) {
  Init();
  const std::vector<std::string_view> lines = Lines(Text);
  // The lines are: untrusted comment, base64 of tag, id and signature, trusted comment, then
  // base64 global signature. Lines after the fourth are ignored.
  if (lines.size() < 4) return Refuse(Why, "not a minisign signature (fewer than four lines)");
  if (!StartsWith(lines[0], kUntrustedPrefix))
    return Refuse(Why, "untrusted signature comment should start with \"untrusted comment: \"");
  std::vector<uint8_t> bytes;
  if (!DecodeBase64(lines[1], kSignatureSize, bytes))
    return Refuse(Why, "not a minisign signature (its signature line is no signature)");
  // ED marks a signature over the file's BLAKE2b-512 hash; Ed marks one over the file itself.
  // VerifySignature follows this flag.
  if (std::memcmp(bytes.data(), kSigHashed, 2) == 0) Signature.Prehashed = true;
  else if (std::memcmp(bytes.data(), kSigLegacy, 2) == 0) Signature.Prehashed = false;
  else return Refuse(Why, "unsupported signature algorithm");
  std::memcpy(Signature.KeyId.data(), bytes.data() + 2, 8);
  std::memcpy(Signature.Signature.data(), bytes.data() + 10, 64);
  if (!StartsWith(lines[2], kTrustedPrefix))
    return Refuse(Why, "trusted signature comment should start with \"trusted comment: \"");
  // The prefix array's size counts its NUL, hence the - 1.
  Signature.TrustedComment = std::string(lines[2].substr(sizeof kTrustedPrefix - 1));
  // bytes is reused for the global signature; the fields taken from the first decode were already
  // copied out.
  if (!DecodeBase64(lines[3], 64, bytes))
    return Refuse(Why, "not a minisign signature (its global signature line is no signature)");
  std::memcpy(Signature.GlobalSignature.data(), bytes.data(), 64);
  return true;
}

bool SecretKeyIsEncrypted(std::string_view Text) {
  Init();
  std::vector<uint8_t> bytes;
  std::string why;
  // True only for a well-formed key whose KDF tag is scrypt; a malformed text gives false, not an
  // error.
  return SecretKeyBytes(Text, bytes, why) && std::memcmp(bytes.data() + 2, kKdfScrypt, 2) == 0;
}

bool ParseSecretKey(std::string_view Text, std::string_view Password, TMinisignSecretKey& Key,
                    std::string& Why) {
  Init();
  std::vector<uint8_t> bytes;
  if (!SecretKeyBytes(Text, bytes, Why)) return false;
  // A key with the none KDF tag skips decryption, and Password is then ignored.
  const bool encrypted = std::memcmp(bytes.data() + 2, kKdfScrypt, 2) == 0;
  if (encrypted) {
    uint8_t stream[kEncryptedSize];
    // The salt and both limits come from the key text itself, as FormatSecretKey stored them.
    if (!KdfStream(Password, bytes.data() + kSaltOffset, LoadLe64(bytes.data() + kOpsOffset),
                   LoadLe64(bytes.data() + kMemOffset), stream))
      return Refuse(Why, "cannot derive the key from the password (out of memory?)");
    for (size_t i = 0; i < kEncryptedSize; ++i) bytes[kKeyOffset + i] ^= stream[i];
    sodium_memzero(stream, sizeof stream);
  }
  std::memcpy(Key.KeyId.data(), bytes.data() + kKeyOffset, 8);
  std::memcpy(Key.Key.data(), bytes.data() + kKeyOffset + 8, 64);
  // minisign -W leaves a plain key's checksum zero and looks at it only after
  // decrypting; so do we.
  if (encrypted &&
      std::memcmp(SecretKeyChecksum(bytes.data(), Key).data(), bytes.data() + kKeyOffset + 72, 32) != 0) {
    // A wrong password still yields bytes after the XOR. Only the checksum over the decrypted id
    // and key tells them apart, and the garbled key is wiped before the refusal.
    sodium_memzero(Key.Key.data(), Key.Key.size());
    return Refuse(Why, "wrong password for that key");
  }
  sodium_memzero(bytes.data(), bytes.size());
  return true;
}

void GenerateKeyPair(TMinisignPublicKey& Public, TMinisignSecretKey& Secret) {
  Init();
  randombytes_buf(Secret.KeyId.data(), Secret.KeyId.size());
  // Secret.Key holds libsodium's 64-byte Ed25519 secret key, which FormatSecretKey stores at
  // offset 62.
  crypto_sign_keypair(Public.Key.data(), Secret.Key.data());
  Public.KeyId = Secret.KeyId;
}

std::string FormatPublicKey(const TMinisignPublicKey& Key) {
  Init();
  uint8_t bytes[kPublicKeySize];
  // Writes two lines: a comment naming the id as KeyIdText prints it, then base64 of tag, id and
  // 32-byte key, the layout ParsePublicKey reads back.
  std::memcpy(bytes, kSigLegacy, 2);
  std::memcpy(bytes + 2, Key.KeyId.data(), 8);
  std::memcpy(bytes + 10, Key.Key.data(), 32);
  return std::string(kUntrustedPrefix) + "minisign public key " + KeyIdText(Key.KeyId) + "\n" +
         EncodeBase64(bytes, sizeof bytes) + "\n";
}

std::string FormatSecretKey(const TMinisignSecretKey& Key, std::string_view Password) {
  Init();
  // Zero-initialised, so without a password the salt, opslimit and memlimit stay zero, and the KDF
  // tag says none.
  uint8_t bytes[kSecretKeySize] = {};
  std::memcpy(bytes, kSigLegacy, 2);
  std::memcpy(bytes + 2, Password.empty() ? kKdfNone : kKdfScrypt, 2);
  std::memcpy(bytes + 4, kChkBlake2b, 2);
  std::memcpy(bytes + kKeyOffset, Key.KeyId.data(), 8);
  std::memcpy(bytes + kKeyOffset + 8, Key.Key.data(), 64);
  // The checksum is computed on the plain bytes and lies inside the region the stream covers. It
  // is therefore encrypted along with the key and can be checked only after decryption.
  const std::array<uint8_t, 32> chk = SecretKeyChecksum(bytes, Key);
  std::memcpy(bytes + kKeyOffset + 72, chk.data(), 32);
  if (!Password.empty()) {
    // minisign's own limits: scrypt's "sensitive" cost, 1 GiB of memory.
    const uint64_t ops = crypto_pwhash_scryptsalsa208sha256_OPSLIMIT_SENSITIVE;
    const uint64_t mem = crypto_pwhash_scryptsalsa208sha256_MEMLIMIT_SENSITIVE;
    randombytes_buf(bytes + kSaltOffset, 32);
    StoreLe64(bytes + kOpsOffset, ops);
    StoreLe64(bytes + kMemOffset, mem);
    uint8_t stream[kEncryptedSize];
    if (!KdfStream(Password, bytes + kSaltOffset, ops, mem, stream))
      throw std::runtime_error("cannot derive the key from the password (out of memory?)");
    for (size_t i = 0; i < kEncryptedSize; ++i) bytes[kKeyOffset + i] ^= stream[i];
    sodium_memzero(stream, sizeof stream);
  }
  std::string text = std::string(kSecretKeyComment) + "\n" + EncodeBase64(bytes, sizeof bytes) + "\n";
  sodium_memzero(bytes, sizeof bytes);
  return text;
}

std::string SignMessage(const TMinisignSecretKey& Key, std::string_view Message,
                        std::string_view TrustedComment) {
  Init();
  // A line break would split the trusted comment and break the four-line layout that
  // ParseSignature expects.
  if (TrustedComment.find_first_of("\r\n") != std::string_view::npos)
    throw std::runtime_error("a trusted comment is one line");
  // crypto_generichash_BYTES_MAX is 64, so this is the BLAKE2b-512 prehash that the ED tag written
  // below promises.
  uint8_t hash[crypto_generichash_BYTES_MAX];
  crypto_generichash(hash, sizeof hash, reinterpret_cast<const uint8_t*>(Message.data()),
                     Message.size(), nullptr, 0);
  uint8_t line[kSignatureSize];
  std::memcpy(line, kSigHashed, 2);
  std::memcpy(line + 2, Key.KeyId.data(), 8);
  crypto_sign_detached(line + 10, nullptr, hash, sizeof hash, Key.Key.data());
  // The global signature binds the trusted comment to this signature.
  std::string global(reinterpret_cast<const char*>(line + 10), 64);
  global += TrustedComment;
  uint8_t globalSig[64];
  crypto_sign_detached(globalSig, nullptr, reinterpret_cast<const uint8_t*>(global.data()),
                       global.size(), Key.Key.data());
  return std::string(kSignatureComment) + "\n" + EncodeBase64(line, sizeof line) + "\n" +
         kTrustedPrefix + std::string(TrustedComment) + "\n" +
         EncodeBase64(globalSig, sizeof globalSig) + "\n";
}

TSignatureCheck VerifySignature(const TMinisignSignature& Signature, const TMinisignPublicKey& Key,
                                std::string_view Message) {
  Init();
  // A key id mismatch is reported before any cryptography, so a signature from another key reads
  // as scOtherKey rather than as bad.
  if (Signature.KeyId != Key.KeyId) return TSignatureCheck::scOtherKey;
  const auto* message = reinterpret_cast<const uint8_t*>(Message.data());
  int bad;
  if (Signature.Prehashed) {
    uint8_t hash[crypto_generichash_BYTES_MAX];
    crypto_generichash(hash, sizeof hash, message, Message.size(), nullptr, 0);
    bad = crypto_sign_verify_detached(Signature.Signature.data(), hash, sizeof hash, Key.Key.data());
  } else {
    bad = crypto_sign_verify_detached(Signature.Signature.data(), message, Message.size(),
                                      Key.Key.data());
  }
  if (bad) return TSignatureCheck::scBadSignature;
  // Checked only after the main signature: the 64 signature bytes followed by the trusted comment.
  // An altered comment therefore yields scBadTrustedComment.
  std::string global(reinterpret_cast<const char*>(Signature.Signature.data()), 64);
  global += Signature.TrustedComment;
  if (crypto_sign_verify_detached(Signature.GlobalSignature.data(),
                                  reinterpret_cast<const uint8_t*>(global.data()), global.size(),
                                  Key.Key.data()) != 0)
    return TSignatureCheck::scBadTrustedComment;
  return TSignatureCheck::scGood;
}

struct TSha256::TState {
  crypto_hash_sha256_state State;
};

// The libsodium state lives behind F, created here. Update may be called any number of times
// before HexDigest.
TSha256::TSha256() : F(std::make_unique<TState>()) {
  Init();
  crypto_hash_sha256_init(&F->State);
}

TSha256::~TSha256() = default;

void TSha256::Update(const void* Bytes, size_t Count) {
  crypto_hash_sha256_update(&F->State, static_cast<const uint8_t*>(Bytes), Count);
}

// Finalises the state and returns 64 lowercase hex digits; the buffer leaves room for
// sodium_bin2hex's NUL.
std::string TSha256::HexDigest() {
  uint8_t digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256_final(&F->State, digest);
  char hex[2 * sizeof digest + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

// One-shot digest of a whole buffer through TSha256.
std::string Sha256Hex(std::string_view Bytes) {
  TSha256 sha;
  sha.Update(Bytes.data(), Bytes.size());
  return sha.HexDigest();
}

}  // namespace update
