// libFuzzer target: minisign's readers on any text, as a station reads a
// package's FILES.ini.minisig and its key files. Beyond "no crash": a
// signature that reads is checked against a fixed key over a fixed message
// and never verifies (the input cannot know the key's secret), and a public
// key that reads writes back to a file that reads as the same key.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "update/Minisign.h"

using namespace update;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size > 65536) return 0;
  const std::string text(reinterpret_cast<const char*>(Data), Size);
  static const TMinisignPublicKey fixed = [] {
    TMinisignPublicKey pub;
    TMinisignSecretKey sec;
    GenerateKeyPair(pub, sec);
    return pub;
  }();
  std::string why;
  TMinisignSignature sig;
  if (ParseSignature(text, sig, why)) {
    TMinisignSignature withFixedId = sig;
    withFixedId.KeyId = fixed.KeyId;
    if (VerifySignature(withFixedId, fixed, "[ExeFiles]\r\nCount=1\r\n") == TSignatureCheck::scGood)
      std::abort();
  }
  TMinisignPublicKey key, again;
  if (ParsePublicKey(text, key, why)) {
    if (!ParsePublicKey(FormatPublicKey(key), again, why) || again.Key != key.Key || again.KeyId != key.KeyId)
      std::abort();
  }
  SecretKeyIsEncrypted(text);
  return 0;
}
