/*
 * Implements TAesDecryptor over the libcrypto function table that LibCrypto returns. Start derives
 * the keys, checks the verifier and builds a TState: an ECB cipher context that encrypts counter
 * blocks into key stream, and an HMAC context keyed with the second key. F is set only when that
 * state is complete, so Decrypt and Authenticate do nothing and CheckMac returns false until a
 * Start succeeds. Decrypt feeds the encrypted bytes into the HMAC before it XORs the key stream
 * over them, and CheckMac finishes the HMAC once all the data has passed through.
 */
#include "zip/codecs/Aes.h"

#include <openssl/core_names.h>

#include <cstring>

#include "zip/codecs/LibCrypto.h"

namespace kp {

namespace {

constexpr int Iterations = 1000;
constexpr size_t BlockSize = 16;
// Counter blocks made and encrypted at a time.
constexpr size_t BatchBlocks = 256;

// Freed by libcrypto, bound before any of them was made.
struct TCipherFree {
  void operator()(EVP_CIPHER_CTX* C) const { LibCrypto()->EVP_CIPHER_CTX_free(C); }
};
struct TMacFree {
  void operator()(EVP_MAC* M) const { LibCrypto()->EVP_MAC_free(M); }
};
struct TMacCtxFree {
  void operator()(EVP_MAC_CTX* C) const { LibCrypto()->EVP_MAC_CTX_free(C); }
};

}  // namespace

struct TAesDecryptor::TState {
  explicit TState(const TLibCrypto& Library) : C(Library) {}
  const TLibCrypto& C;
  std::unique_ptr<EVP_CIPHER_CTX, TCipherFree> Cipher;
  std::unique_ptr<EVP_MAC, TMacFree> Mac;
  std::unique_ptr<EVP_MAC_CTX, TMacCtxFree> MacCtx;
  // Starts at zero, so the first increment gives the counter value 1.
  uint8_t Counter[BlockSize] = {};               // little-endian, the last one used
  uint8_t Stream[BlockSize * BatchBlocks] = {};  // key stream not yet used
  size_t StreamPos = 0;
  size_t StreamEnd = 0;
};

std::string TAesDecryptor::Unavailable() {
  std::string why;
  // The library is loaded through the same call that Start makes; the reason is returned only when
  // loading fails.
  return LibCrypto(&why) ? std::string() : why;
}

TAesDecryptor::TAesDecryptor() = default;
TAesDecryptor::~TAesDecryptor() = default;

bool TAesDecryptor::Start(const std::string& Password, int Strength, const uint8_t* Salt,
                          const uint8_t* Verifier) {
  // Cleared first, so a failed Start also leaves an earlier started decryptor unusable.
  F.reset();
  const TLibCrypto* library = LibCrypto();
  if (!library || Strength < 1 || Strength > 3) return false;
  const TLibCrypto& c = *library;
  // Strength 1, 2 and 3 give 16, 24 and 32 bytes. Strength 1 asks PBKDF2 for 2*16+2 = 34 bytes of
  // the 66 that derived can hold.
  const int keySize = 8 + 8 * Strength;
  // Encryption key, authentication key, verifier.
  uint8_t derived[2 * 32 + VerifierSize];
  if (c.PKCS5_PBKDF2_HMAC_SHA1(Password.data(), static_cast<int>(Password.size()), Salt,
                               SaltSize(Strength), Iterations, 2 * keySize + VerifierSize,
                               derived) != 1)
    return false;
  // The verifier follows both keys, at offset 2*keySize.
  const bool verified = std::memcmp(derived + 2 * keySize, Verifier, VerifierSize) == 0;
  if (!verified) {
    c.OPENSSL_cleanse(derived, sizeof derived);
    return false;
  }
  auto state = std::make_unique<TState>(c);
  // ECB without padding encrypts each counter block on its own, which gives the counter-mode key
  // stream.
  const EVP_CIPHER* cipher = Strength == 1   ? c.EVP_aes_128_ecb()
                             : Strength == 2 ? c.EVP_aes_192_ecb()
                                             : c.EVP_aes_256_ecb();
  state->Cipher.reset(c.EVP_CIPHER_CTX_new());
  state->Mac.reset(c.EVP_MAC_fetch(nullptr, "HMAC", nullptr));
  bool ok = state->Cipher && state->Mac &&
            c.EVP_EncryptInit_ex(state->Cipher.get(), cipher, nullptr, derived, nullptr) == 1 &&
            c.EVP_CIPHER_CTX_set_padding(state->Cipher.get(), 0) == 1;
  if (ok) {
    state->MacCtx.reset(c.EVP_MAC_CTX_new(state->Mac.get()));
    char digest[] = "SHA1";
    OSSL_PARAM params[] = {c.OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                           c.OSSL_PARAM_construct_end()};
    // The HMAC key is the second keySize bytes of derived.
    ok = state->MacCtx && c.EVP_MAC_init(state->MacCtx.get(), derived + keySize,
                                         static_cast<size_t>(keySize), params) == 1;
  }
  // The derived keys are wiped on both the success and the failure path once they have been loaded
  // into the contexts.
  c.OPENSSL_cleanse(derived, sizeof derived);
  if (!ok) return false;
  F = std::move(state);
  return true;
}

void TAesDecryptor::Authenticate(const uint8_t* Buffer, size_t Count) {
  if (F && Count > 0) F->C.EVP_MAC_update(F->MacCtx.get(), Buffer, Count);
}

void TAesDecryptor::Decrypt(uint8_t* Buffer, size_t Count) {
  if (!F) return;
  Authenticate(Buffer, Count);
  TState& s = *F;
  for (size_t done = 0; done < Count;) {
    if (s.StreamPos == s.StreamEnd) {
      // The next counter blocks: the counter counts up from 1 as a 128-bit
      // little-endian number, each block is encrypted into key stream.
      uint8_t counters[BlockSize * BatchBlocks];
      for (size_t b = 0; b < BatchBlocks; ++b) {
        // Increments the counter with carry from byte 0 upward. Example: byte 0 at 0xFF becomes 0
        // and byte 1 goes up by one.
        for (size_t i = 0; i < BlockSize && ++s.Counter[i] == 0; ++i) {
        }
        std::memcpy(counters + b * BlockSize, s.Counter, BlockSize);
      }
      int made = 0;
      // One call encrypts 256 blocks, 4096 bytes of key stream. Without padding, made should equal
      // the input size.
      s.C.EVP_EncryptUpdate(s.Cipher.get(), s.Stream, &made, counters, static_cast<int>(sizeof counters));
      s.StreamPos = 0;
      s.StreamEnd = static_cast<size_t>(made);
      if (made <= 0) return;
    }
    size_t n = s.StreamEnd - s.StreamPos;
    if (n > Count - done) n = Count - done;
    // The key stream position carries over between calls, so splitting the data into any chunk
    // sizes gives the same output.
    for (size_t i = 0; i < n; ++i) Buffer[done + i] ^= s.Stream[s.StreamPos + i];
    s.StreamPos += n;
    done += n;
  }
}

bool TAesDecryptor::CheckMac(const uint8_t* StoredMac) {
  if (!F) return false;
  uint8_t mac[EVP_MAX_MD_SIZE];
  size_t length = 0;
  // Finishing the HMAC ends it. Only the first MacSize bytes are compared, with CRYPTO_memcmp,
  // whose time does not depend on where the bytes differ.
  if (F->C.EVP_MAC_final(F->MacCtx.get(), mac, &length, sizeof mac) != 1 || length < MacSize)
    return false;
  return F->C.CRYPTO_memcmp(mac, StoredMac, MacSize) == 0;
}

}  // namespace kp
