/*
 * Loads libcrypto by its versioned name and binds each function pointer in TLibCrypto to the
 * library's symbol of the same name. BindLibCrypto tries every symbol even after one is missing,
 * but Why keeps only the first missing name, prefixed with the library's name, and any failure
 * returns null. LibCrypto does this once, in a function-local static, and hands out the same
 * table, or the same null and reason, on every later call without trying again.
 */
#include "zip/codecs/LibCrypto.h"

#include <openssl/opensslv.h>

#include "platform/System.h"

namespace kp {

namespace {

// Binds Function to the library's symbol of the same name; on the first one
// missing, Why says which.
template <typename TFunction>
void Bind(win::HMODULE Library, TFunction& Function, const char* Name, std::string& Why) {
  Function = reinterpret_cast<TFunction>(win::GetProcAddress(Library, Name));
  if (!Function && Why.empty()) Why = std::string("it lacks ") + Name;
}

}  // namespace

// Built from the headers' major version, so the library loaded is the major version whose
// declarations give TLibCrypto's pointer types.
std::string LibCryptoName() { return "libcrypto.so." + std::to_string(OPENSSL_VERSION_MAJOR); }

std::unique_ptr<TLibCrypto> BindLibCrypto(const std::string& SoName, std::string& Why) {
  // Cleared so that only this call's first failure is reported, since Bind writes Why only while
  // it is empty.
  Why.clear();
  // Never freed: libcrypto keeps state of its own until the process ends.
  const win::HMODULE library = win::LoadLibraryA(SoName);
  if (!library) {
    Why = win::LastLoadError();
    return nullptr;
  }
  auto c = std::make_unique<TLibCrypto>();
  Bind(library, c->PKCS5_PBKDF2_HMAC_SHA1, "PKCS5_PBKDF2_HMAC_SHA1", Why);
  Bind(library, c->OPENSSL_cleanse, "OPENSSL_cleanse", Why);
  Bind(library, c->CRYPTO_memcmp, "CRYPTO_memcmp", Why);
  Bind(library, c->EVP_aes_128_ecb, "EVP_aes_128_ecb", Why);
  Bind(library, c->EVP_aes_192_ecb, "EVP_aes_192_ecb", Why);
  Bind(library, c->EVP_aes_256_ecb, "EVP_aes_256_ecb", Why);
  Bind(library, c->EVP_CIPHER_CTX_new, "EVP_CIPHER_CTX_new", Why);
  Bind(library, c->EVP_CIPHER_CTX_free, "EVP_CIPHER_CTX_free", Why);
  Bind(library, c->EVP_CIPHER_CTX_set_padding, "EVP_CIPHER_CTX_set_padding", Why);
  Bind(library, c->EVP_EncryptInit_ex, "EVP_EncryptInit_ex", Why);
  Bind(library, c->EVP_EncryptUpdate, "EVP_EncryptUpdate", Why);
  Bind(library, c->EVP_MAC_fetch, "EVP_MAC_fetch", Why);
  Bind(library, c->EVP_MAC_free, "EVP_MAC_free", Why);
  Bind(library, c->EVP_MAC_CTX_new, "EVP_MAC_CTX_new", Why);
  Bind(library, c->EVP_MAC_CTX_free, "EVP_MAC_CTX_free", Why);
  Bind(library, c->EVP_MAC_init, "EVP_MAC_init", Why);
  Bind(library, c->EVP_MAC_update, "EVP_MAC_update", Why);
  Bind(library, c->EVP_MAC_final, "EVP_MAC_final", Why);
  Bind(library, c->OSSL_PARAM_construct_utf8_string, "OSSL_PARAM_construct_utf8_string", Why);
  Bind(library, c->OSSL_PARAM_construct_end, "OSSL_PARAM_construct_end", Why);
  // One missing symbol discards the whole table, while the library stays loaded.
  if (!Why.empty()) {
    Why = SoName + ": " + Why;
    return nullptr;
  }
  return c;
}

const TLibCrypto* LibCrypto(std::string* Why) {
  struct TBound {
    std::string Why;
    std::unique_ptr<TLibCrypto> Functions;
  };
  // A function-local static is initialized once even when threads call at the same time, so a
  // failure is kept as well and never retried.
  static const TBound bound = [] {
    TBound b;
    b.Functions = BindLibCrypto(LibCryptoName(), b.Why);
    return b;
  }();
  if (Why) *Why = bound.Why;
  return bound.Functions.get();
}

}  // namespace kp
