// minisign's formats held against Debian's minisign: its keys and signatures
// read and verify here, ours verify with `minisign -V`, and a secret key
// written by either signs with the other.
#include <gtest/gtest.h>

#include "tests/support/TempDrive.h"
#include "tests/update/UpdateTestSupport.h"
#include "update/Minisign.h"

using namespace update;
using testing_support::ReadHostFile;
using testing_support::RunCommand;
using testing_support::TempDrive;
using update_test::Quote;

namespace {

// Runs a shell command in Dir; its status.
int In(const TempDrive& Dir, const std::string& Command, std::string* Out = nullptr) {
  return RunCommand("cd " + Quote(Dir.Root()) + " && " + Command + " 2>&1", Out);
}

TMinisignPublicKey PublicKey(const TempDrive& Dir, const std::string& Name) {
  TMinisignPublicKey key;
  std::string why;
  EXPECT_TRUE(ParsePublicKey(Dir.ReadFile(Name), key, why)) << Name << ": " << why;
  return key;
}

TSignatureCheck Check(const TempDrive& Dir, const std::string& SigFile, const TMinisignPublicKey& Key,
                      const std::string& Message) {
  TMinisignSignature sig;
  std::string why;
  EXPECT_TRUE(ParseSignature(Dir.ReadFile(SigFile), sig, why)) << SigFile << ": " << why;
  return VerifySignature(sig, Key, Message);
}

const char kMessage[] = "[ExeFiles]\r\nCount=2\r\nFile0=a.exe\r\nSha2560=00\r\nVersion=7\r\n";

TEST(Minisign, SignaturesOfMinisignVerifyHereAsWithMinisignV) {
  TempDrive dir;
  dir.WriteFile("m", kMessage);
  ASSERT_EQ(In(dir, "minisign -G -W -p a.pub -s a.key && minisign -G -W -p b.pub -s b.key"), 0);
  ASSERT_EQ(In(dir, "minisign -S -s a.key -m m -x hashed.sig -t 'version 7'"), 0);
  ASSERT_EQ(In(dir, "minisign -S -l -s a.key -m m -x legacy.sig"), 0);
  const TMinisignPublicKey a = PublicKey(dir, "a.pub"), b = PublicKey(dir, "b.pub");

  // The key id as minisign prints it in the public key's comment.
  const std::string comment = dir.ReadFile("a.pub");
  EXPECT_EQ(comment.substr(0, comment.find('\n')), "untrusted comment: minisign public key " + KeyIdText(a.KeyId));

  std::string tampered = kMessage;
  tampered[tampered.size() - 3] = '8';  // Version=8
  for (const char* sig : {"hashed.sig", "legacy.sig"}) {
    EXPECT_EQ(Check(dir, sig, a, kMessage), TSignatureCheck::scGood) << sig;
    EXPECT_EQ(Check(dir, sig, a, tampered), TSignatureCheck::scBadSignature) << sig;
    EXPECT_EQ(Check(dir, sig, b, kMessage), TSignatureCheck::scOtherKey) << sig;
  }
  TMinisignSignature parsed;
  std::string why;
  ASSERT_TRUE(ParseSignature(dir.ReadFile("hashed.sig"), parsed, why));
  EXPECT_TRUE(parsed.Prehashed);
  EXPECT_EQ(parsed.TrustedComment, "version 7");
  ASSERT_TRUE(ParseSignature(dir.ReadFile("legacy.sig"), parsed, why));
  EXPECT_FALSE(parsed.Prehashed);

  // A trusted comment changed after signing: minisign refuses it, so do we.
  std::string forged = dir.ReadFile("hashed.sig");
  forged.replace(forged.find("version 7"), 9, "version 9");
  dir.WriteFile("forged.sig", forged);
  EXPECT_NE(In(dir, "minisign -V -q -p a.pub -m m -x forged.sig"), 0);
  EXPECT_EQ(Check(dir, "forged.sig", a, kMessage), TSignatureCheck::scBadTrustedComment);

  // Files that are no signature or no key, as minisign's readers refuse them.
  const std::string good = dir.ReadFile("hashed.sig");
  for (const std::string& bad :
       {std::string(), std::string("untrusted comment: x\n"), good.substr(good.find('\n') + 1),
        std::string(good).replace(good.find("trusted comment:", 20), 7, "Trusted"),
        std::string(good).replace(good.find('\n') + 1, 4, "!!!!")}) {
    EXPECT_FALSE(ParseSignature(bad, parsed, why)) << bad;
  }
  TMinisignPublicKey key;
  EXPECT_FALSE(ParsePublicKey("untrusted comment: x\nRWQ=\n", key, why));
  EXPECT_FALSE(ParsePublicKey(good, key, why));
  // The base64 line alone is a key, as minisign -P takes it.
  const std::string pub = dir.ReadFile("a.pub");
  ASSERT_TRUE(ParsePublicKey(pub.substr(pub.find('\n') + 1), key, why)) << why;
  EXPECT_EQ(key.Key, a.Key);
}

// minisign prints an id as a 64-bit number read little-endian, in hex without
// leading zeros; one key in sixteen starts with a zero digit.
TEST(Minisign, KeyIdTextReadsAsMinisignPrintsIt) {
  const struct {
    TKeyId Id;
    const char* Text;
  } rows[] = {
      {{0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0xF1}, "F123456789ABCDEF"},
      {{0xC5, 0x34, 0x0A, 0xE3, 0x59, 0xC1, 0x8D, 0x00}, "8DC159E30A34C5"},
      {{0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0A}, "A00000000000001"},
      {{0x10, 0, 0, 0, 0, 0, 0, 0}, "10"},
      {{0, 0, 0, 0, 0, 0, 0, 0}, "0"},
  };
  for (const auto& row : rows) EXPECT_EQ(KeyIdText(row.Id), row.Text);
}

TEST(Minisign, OurKeysAndSignaturesWorkWithMinisign) {
  TempDrive dir;
  dir.WriteFile("m", kMessage);
  TMinisignPublicKey pub;
  TMinisignSecretKey sec;
  GenerateKeyPair(pub, sec);
  dir.WriteFile("our.pub", FormatPublicKey(pub));
  dir.WriteFile("our.key", FormatSecretKey(sec, ""));
  dir.WriteFile("m.minisig", SignMessage(sec, kMessage, "timestamp:1\tfile:FILES.ini\thashed"));

  std::string out;
  EXPECT_EQ(In(dir, "minisign -V -p our.pub -m m", &out), 0) << out;
  EXPECT_NE(out.find("Trusted comment: timestamp:1\tfile:FILES.ini\thashed"), std::string::npos) << out;
  // Changed message: minisign refuses our signature.
  dir.WriteFile("m2", std::string(kMessage) + " ");
  EXPECT_NE(In(dir, "minisign -V -q -p our.pub -m m2 -x m.minisig"), 0);

  // Our plain secret key signs with minisign; the result verifies here.
  ASSERT_EQ(In(dir, "minisign -S -s our.key -m m -x theirs.sig", &out), 0) << out;
  EXPECT_EQ(Check(dir, "theirs.sig", pub, kMessage), TSignatureCheck::scGood);

  // minisign's plain secret key signs here; minisign -V agrees.
  ASSERT_EQ(In(dir, "minisign -G -W -p t.pub -s t.key"), 0);
  TMinisignSecretKey theirs;
  std::string why;
  EXPECT_FALSE(SecretKeyIsEncrypted(dir.ReadFile("t.key")));
  ASSERT_TRUE(ParseSecretKey(dir.ReadFile("t.key"), "", theirs, why)) << why;
  EXPECT_EQ(theirs.KeyId, PublicKey(dir, "t.pub").KeyId);
  dir.WriteFile("m.t.sig", SignMessage(theirs, kMessage, "ok"));
  EXPECT_EQ(In(dir, "minisign -V -q -p t.pub -m m -x m.t.sig", &out), 0) << out;
}

// scrypt at minisign's cost takes 1 GiB and seconds: one round each way.
TEST(Minisign, EncryptedSecretKeysOfEitherSideOpenWithTheirPassword) {
  TempDrive dir;
  dir.WriteFile("m", kMessage);
  ASSERT_EQ(In(dir, "printf 'pass word\\npass word\\n' | minisign -G -p t.pub -s t.key"), 0);
  const std::string theirsText = dir.ReadFile("t.key");
  EXPECT_TRUE(SecretKeyIsEncrypted(theirsText));
  TMinisignSecretKey theirs;
  std::string why;
  EXPECT_FALSE(ParseSecretKey(theirsText, "pass wore", theirs, why));
  EXPECT_EQ(why, "wrong password for that key");
  ASSERT_TRUE(ParseSecretKey(theirsText, "pass word", theirs, why)) << why;
  dir.WriteFile("m.minisig", SignMessage(theirs, kMessage, "ok"));
  std::string out;
  EXPECT_EQ(In(dir, "minisign -V -q -p t.pub -m m", &out), 0) << out;

  TMinisignPublicKey pub;
  TMinisignSecretKey sec;
  GenerateKeyPair(pub, sec);
  dir.WriteFile("our.pub", FormatPublicKey(pub));
  dir.WriteFile("our.key", FormatSecretKey(sec, "Секрет"));
  EXPECT_TRUE(SecretKeyIsEncrypted(dir.ReadFile("our.key")));
  ASSERT_EQ(In(dir, "printf 'Секрет\\n' | minisign -S -s our.key -m m -x ours.sig", &out), 0) << out;
  EXPECT_EQ(Check(dir, "ours.sig", pub, kMessage), TSignatureCheck::scGood);
}

TEST(Minisign, Sha256AgreesWithSha256sum) {
  TempDrive dir;
  std::string bytes;
  for (int i = 0; i < 300000; ++i) bytes += static_cast<char>(i * 7 + (i >> 9));
  dir.WriteFile("f", bytes);
  std::string out;
  ASSERT_EQ(In(dir, "sha256sum f", &out), 0);
  EXPECT_EQ(Sha256Hex(bytes), out.substr(0, 64));
  EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  TSha256 pieces;
  pieces.Update(bytes.data(), 1000);
  pieces.Update(bytes.data() + 1000, bytes.size() - 1000);
  EXPECT_EQ(pieces.HexDigest(), out.substr(0, 64));
}

}  // namespace
