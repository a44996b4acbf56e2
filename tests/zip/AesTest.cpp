// WinZip AES entries as 7-Zip writes them (AE-2), and AE-1 made from them:
// extracted as 7z x extracts them; wrong passwords, damaged data and a wrong
// CRC fail the way traditional encryption and CRC errors do.
#include <algorithm>

#include "tests/zip/ExtractTestSupport.h"
#include "zip/codecs/Aes.h"
#include "zip/codecs/LibCrypto.h"

namespace {

using namespace extract_test;
using namespace kp;
using namespace vcl;

class Aes : public ExtractTest {
 protected:
  void MakeSources() {
    Py("import random, os\n"
       "r = random.Random(99)\n"
       "os.makedirs('src/sub', exist_ok=True)\n"
       "open('src/text.txt', 'w').write(''.join('receipt %d total %d\\n' % (i, i * 13 % 97) for i in range(30000)))\n"
       "open('src/sub/rand.bin', 'wb').write(bytes(r.getrandbits(8) for _ in range(70001)))\n"
       "open('src/empty.txt', 'w').close()\n");
  }
};

TEST_F(Aes, KeySizesAndMethodsOf7Zip) {
  MakeSources();
  const char* const cases[] = {"-mem=AES128", "-mem=AES192", "-mem=AES256", "-mem=AES128 -mm=Copy",
                               "-mem=AES256 -mm=Copy"};
  for (const char* options : cases) {
    SCOPED_TRACE(options);
    Sh(std::string("rm -f aes.zip && cd src && 7z a -bd -tzip ") + options + " '-pPa$$ 1' ../aes.zip . >/dev/null");
    ExpectLike7z("aes.zip", "Pa$$ 1");
    ASSERT_GT(Zip->EntryCount(), 0);
    for (int i = 0; i < Zip->EntryCount(); ++i)
      if (!Zip->Entry(i).FileName().empty()) {
        EXPECT_TRUE(Zip->Entry(i).IsAes());
      }
  }
}

TEST_F(Aes, WrongPasswordAsksAgainThenSkips) {
  MakeSources();
  Sh("cd src && 7z a -bd -tzip -mem=AES256 -pright ../aes.zip text.txt sub/rand.bin >/dev/null");
  Open("aes.zip");
  Zip->SetDoAll(true);
  Zip->SetPassword("wrong");
  LogEvents();
  // The first entry gets the right password on the second try, and the
  // second entry is then read with it.
  std::vector<std::string> asked;
  Zip->OnBadPassword = [&](TObject*, int Index, AnsiString& NewPassword) {
    asked.push_back(std::to_string(Index) + " " + NewPassword);
    if (NewPassword == "wrong") NewPassword = "right";
  };
  EXPECT_EQ(Zip->UnZip(), 2);
  EXPECT_EQ(asked, std::vector<std::string>{"0 wrong"});
  EXPECT_EQ(Out("text.txt"), Drive.ReadFile("src/text.txt"));

  // A password the handler does not change: skipped as a bad password.
  Log.clear();
  Sh("rm -rf out");
  Zip->SetPassword("other");
  Zip->OnBadPassword = [&](TObject*, int, AnsiString&) {};
  EXPECT_EQ(Zip->UnZip(), 0);
  EXPECT_EQ(std::count_if(Log.begin(), Log.end(), [](const std::string& l) { return l.rfind("skip 0 ", 0) == 0; }), 2);
  EXPECT_FALSE(OutExists("text.txt"));
}

TEST_F(Aes, DamagedDataFailsTheAuthenticationCode) {
  MakeSources();
  Sh("cd src && 7z a -bd -tzip -mem=AES128 -mm=Copy -ppw ../aes.zip sub/rand.bin text.txt >/dev/null");
  // One byte of rand.bin's encrypted data changed (stored: the CRC cannot
  // tell, the CRC is 0 in AE-2; only the code can).
  Py("z = bytearray(open('aes.zip', 'rb').read())\n"
     "z[30 + len('sub/rand.bin') + 11 + 16 + 30000] ^= 0x40\n"
     "open('bad.zip', 'wb').write(z)\n");
  Open("bad.zip");
  Zip->SetDoAll(true);
  Zip->SetPassword("pw");
  LogEvents();
  EXPECT_EQ(Zip->UnZip(), 1);
  EXPECT_NE(std::find(Log.begin(), Log.end(), "badcrc 0"), Log.end());
  EXPECT_FALSE(OutExists("rand.bin"));
  EXPECT_EQ(Out("text.txt"), Drive.ReadFile("src/text.txt"));
}

TEST_F(Aes, AE1KeepsAndChecksTheCrc) {
  MakeSources();
  Sh("cd src && 7z a -bd -tzip -mem=AES192 -ppw ../ae2.zip text.txt >/dev/null");
  // AE-1: version 1 in the AES extra fields and the real CRC in both headers
  // (7-Zip writes AE-2); then the same with a CRC one off.
  Py("import struct, zlib\n"
     "crc = zlib.crc32(open('src/text.txt', 'rb').read())\n"
     "def ae1(crc, out):\n"
     "    z = bytearray(open('ae2.zip', 'rb').read())\n"
     "    i = z.find(b'\\x01\\x99\\x07\\x00')\n"
     "    while i >= 0:\n"
     "        struct.pack_into('<H', z, i + 4, 1); i = z.find(b'\\x01\\x99\\x07\\x00', i + 4)\n"
     "    struct.pack_into('<I', z, 14, crc)\n"
     "    c = z.find(b'PK\\x01\\x02'); struct.pack_into('<I', z, c + 16, crc)\n"
     "    open(out, 'wb').write(z)\n"
     "ae1(crc, 'ae1.zip'); ae1(crc ^ 1, 'ae1bad.zip')\n");
  ExpectLike7z("ae1.zip", "pw");
  EXPECT_EQ(Zip->Entry(0).AesVersion, 1);
  Sh("rm -rf out");
  Open("ae1bad.zip");
  LogEvents();
  EXPECT_EQ(Zip->UnZip(), 0);
  EXPECT_EQ(Log.back(), "badcrc 0");
  EXPECT_FALSE(OutExists("text.txt"));
}

// libcrypto is bound at the first AES entry, every function the decryption
// calls; a library that cannot be loaded is named with the loader's reason.
TEST(AesLibrary, BoundWhenFirstNeededOrNamedWhyNot) {
  EXPECT_EQ(TAesDecryptor::Unavailable(), "");
  std::string why = "not cleared";
  const std::unique_ptr<TLibCrypto> bound = BindLibCrypto(LibCryptoName(), why);
  ASSERT_NE(bound, nullptr) << why;
  EXPECT_EQ(why, "");
  EXPECT_NE(bound->PKCS5_PBKDF2_HMAC_SHA1, nullptr);
  EXPECT_NE(bound->OSSL_PARAM_construct_end, nullptr);
  EXPECT_EQ(BindLibCrypto("libcrypto.so.0-missing", why), nullptr);
  EXPECT_NE(why.find("libcrypto.so.0-missing"), std::string::npos) << why;
  // A library without the functions (libz has none of them) names the first missing.
  EXPECT_EQ(BindLibCrypto("libz.so.1", why), nullptr);
  EXPECT_EQ(why, "libz.so.1: it lacks PKCS5_PBKDF2_HMAC_SHA1");
}

}  // namespace
