#pragma once
// OpenSSL's libcrypto, bound at its first use instead of at the program's
// start: most runs meet no AES entry, and loading libcrypto took 0.7 ms of
// every start of every program that reads archives. The functions keep
// libcrypto's names; only those the AES decryption calls are here.
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <memory>
#include <string>

namespace kp {

struct TLibCrypto {
  decltype(&::PKCS5_PBKDF2_HMAC_SHA1) PKCS5_PBKDF2_HMAC_SHA1 = nullptr;
  decltype(&::OPENSSL_cleanse) OPENSSL_cleanse = nullptr;
  decltype(&::CRYPTO_memcmp) CRYPTO_memcmp = nullptr;
  decltype(&::EVP_aes_128_ecb) EVP_aes_128_ecb = nullptr;
  decltype(&::EVP_aes_192_ecb) EVP_aes_192_ecb = nullptr;
  decltype(&::EVP_aes_256_ecb) EVP_aes_256_ecb = nullptr;
  decltype(&::EVP_CIPHER_CTX_new) EVP_CIPHER_CTX_new = nullptr;
  decltype(&::EVP_CIPHER_CTX_free) EVP_CIPHER_CTX_free = nullptr;
  decltype(&::EVP_CIPHER_CTX_set_padding) EVP_CIPHER_CTX_set_padding = nullptr;
  decltype(&::EVP_EncryptInit_ex) EVP_EncryptInit_ex = nullptr;
  decltype(&::EVP_EncryptUpdate) EVP_EncryptUpdate = nullptr;
  decltype(&::EVP_MAC_fetch) EVP_MAC_fetch = nullptr;
  decltype(&::EVP_MAC_free) EVP_MAC_free = nullptr;
  decltype(&::EVP_MAC_CTX_new) EVP_MAC_CTX_new = nullptr;
  decltype(&::EVP_MAC_CTX_free) EVP_MAC_CTX_free = nullptr;
  decltype(&::EVP_MAC_init) EVP_MAC_init = nullptr;
  decltype(&::EVP_MAC_update) EVP_MAC_update = nullptr;
  decltype(&::EVP_MAC_final) EVP_MAC_final = nullptr;
  decltype(&::OSSL_PARAM_construct_utf8_string) OSSL_PARAM_construct_utf8_string = nullptr;
  decltype(&::OSSL_PARAM_construct_end) OSSL_PARAM_construct_end = nullptr;
};

// The system's libcrypto of the major version built against ("libcrypto.so.3").
std::string LibCryptoName();

// libcrypto's functions, bound at the first call (once, from any thread);
// null when the library or one of them could not be bound, and Why (when
// given) then says which and why.
const TLibCrypto* LibCrypto(std::string* Why = nullptr);

// Binds the functions from the library SoName (the first call above binds
// LibCryptoName()); null and Why as above.
std::unique_ptr<TLibCrypto> BindLibCrypto(const std::string& SoName, std::string& Why);

}  // namespace kp
