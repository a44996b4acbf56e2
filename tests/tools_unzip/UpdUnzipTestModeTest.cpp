// upd-unzip -t and what -l shows of the newer archives: methods, AES, Zip64.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/TempDrive.h"

namespace {

using testing_support::RunCommand;
using testing_support::TempDrive;

// Runs upd-unzip in directory Dir of the drive; Out gets stdout and stderr.
int UpdUnzip(const TempDrive& drive, const std::string& dir, const std::string& args, std::string* out) {
  // Runs from Host(dir) so anything extracted by mistake lands there. Stdin comes from /dev/null,
  // so a prompt gets end of input instead of hanging the test.
  return RunCommand("cd '" + drive.Host(dir) + "' && " + testing_support::BinDir() + "/upd-unzip " + args +
                        " </dev/null 2>&1",
                    out);
}

// Runs the command in the drive root with all its output dropped and returns its exit status. The
// "\n" before ")" puts a heredoc's closing EOF on a line of its own, which the shell needs to end
// it.
int Sh(const TempDrive& drive, const std::string& command) {
  return RunCommand("cd '" + drive.Root() + "' && (" + command + "\n) >/dev/null 2>&1");
}

void MakeSources(const TempDrive& drive) {
  // Seed 6 makes rand.bin the same 60000 bytes on every run. text.txt's size comes out as 20000
  // lines of 26 fixed characters plus 88890 digits in all, which is 608890 bytes.
  ASSERT_EQ(Sh(drive, R"(mkdir -p src/sub t && python3 - <<'EOF'
import random
r = random.Random(6)
open('src/text.txt', 'w').write(''.join('line %d of the shift report\n' % i for i in range(20000)))
open('src/sub/rand.bin', 'wb').write(bytes(r.getrandbits(8) for _ in range(60000)))
EOF)"), 0);
}

TEST(UpdUnzipTestMode, SoundArchivesPassAndNothingIsWritten) {
  TempDrive drive;
  MakeSources(drive);
  // Six archives, one per feature under test: Deflate64, BZip2 and LZMA methods, AES-256 with
  // password "secret", a split set in 64k pieces, and Zip64 forced with -fz.
  ASSERT_EQ(Sh(drive, "cd src && 7z a -bd -tzip -mm=Deflate64 ../d64.zip . && 7z a -bd -tzip -mm=BZip2 ../bz.zip . && "
                      "7z a -bd -tzip -mm=LZMA ../lzma.zip . && 7z a -bd -tzip -mem=AES256 -psecret ../aes.zip . && "
                      "zip -q -r -s 64k ../set.zip . && zip -q -r -fz ../fz.zip ."),
            0);
  const struct {
    const char* Args;
    const char* Archive;
  } cases[] = {{"-t", "d64.zip"},        {"-t", "bz.zip"},  {"-t", "lzma.zip"},
               {"-t -P secret", "aes.zip"}, {"-t", "set.zip"}, {"-t", "fz.zip"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Archive);
    std::string out;
    // Runs from t, which must still be empty afterwards (checked below), so -t is shown to write
    // nothing.
    EXPECT_EQ(UpdUnzip(drive, "t", std::string(c.Args) + " ../" + c.Archive, &out), 0) << out;
    EXPECT_NE(out.find("    testing: text.txt"), std::string::npos) << out;
    EXPECT_NE(out.find("    testing: sub/rand.bin"), std::string::npos) << out;
    EXPECT_NE(out.find("No errors detected in compressed data of ../" + std::string(c.Archive) + "."),
              std::string::npos)
        << out;
    std::string files;
    RunCommand("ls -A '" + drive.Host("t") + "'", &files);
    EXPECT_EQ(files, "");
  }
  // -q: only the verdict.
  std::string out;
  // With -q the per-entry "testing:" lines are gone and only the closing verdict line is left.
  EXPECT_EQ(UpdUnzip(drive, "t", "-t -q ../bz.zip", &out), 0);
  EXPECT_EQ(out, "No errors detected in compressed data of ../bz.zip.\n");
}

TEST(UpdUnzipTestMode, DamageAndWrongPasswordsFail) {
  TempDrive drive;
  MakeSources(drive);
  // Flips one bit at offset 3000 of bz.zip and at offset 20000 of aes.zip. There, stored and
  // encrypted, the 60000 bytes of rand.bin start near the front, so that offset falls inside its
  // data.
  ASSERT_EQ(Sh(drive, "cd src && 7z a -bd -tzip -mm=BZip2 ../bz.zip text.txt && "
                      "7z a -bd -tzip -mem=AES128 -mm=Copy -psecret ../aes.zip sub/rand.bin && cd .. && python3 -c \""
                      "d = bytearray(open('bz.zip', 'rb').read()); d[3000] ^= 1; open('badbz.zip', 'wb').write(d)\n"
                      "d = bytearray(open('aes.zip', 'rb').read()); d[20000] ^= 1; open('badaes.zip', 'wb').write(d)\""),
            0);
  const struct {
    const char* Args;
    const char* Says;
  } cases[] = {
      {"-t ../badbz.zip", "    testing: text.txt                                 CRC error"},
      {"-t -P secret ../badaes.zip", "    testing: sub/rand.bin                             authentication code does not match"},
      {"-t -P wrong ../aes.zip", "skipped sub/rand.bin: wrong password"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Args);
    std::string out;
    // Each kind of failure, a wrong password included, must end with exit status 1 and the summary
    // line.
    EXPECT_EQ(UpdUnzip(drive, "t", c.Args, &out), 1) << out;
    EXPECT_NE(out.find(c.Says), std::string::npos) << out;
    EXPECT_NE(out.find("At least one error was detected in"), std::string::npos) << out;
  }
}

TEST(UpdUnzipTestMode, ListingShowsMethodsAesAndZip64Sizes) {
  TempDrive drive;
  MakeSources(drive);
  ASSERT_EQ(Sh(drive, "cd src && 7z a -bd -tzip -mm=Deflate64 ../d64.zip text.txt && "
                      "7z a -bd -tzip -mm=LZMA -mem=AES192 -pp ../aes.zip text.txt && zip -q -fz ../fz.zip text.txt"),
            0);
  std::string out;
  ASSERT_EQ(UpdUnzip(drive, ".", "-l d64.zip", &out), 0);
  // 608890 is the uncompressed size of text.txt worked out in MakeSources.
  EXPECT_NE(out.find("    608890"), std::string::npos) << out;
  EXPECT_NE(out.find("Deflat64"), std::string::npos) << out;
  ASSERT_EQ(UpdUnzip(drive, ".", "-l aes.zip", &out), 0);
  EXPECT_NE(out.find("LZMA      00000000"), std::string::npos) << out;  // AE-2: no CRC
  EXPECT_NE(out.find("AES  text.txt"), std::string::npos) << out;
  // zip -fz: the uncompressed size only in the Zip64 extra.
  ASSERT_EQ(UpdUnzip(drive, ".", "-l fz.zip", &out), 0);
  EXPECT_NE(out.find("    608890"), std::string::npos) << out;
  // 4294967295 is the all-ones 32-bit value that Zip64 leaves in the plain size fields, so it must
  // not appear as a size.
  EXPECT_EQ(out.find("4294967295"), std::string::npos) << out;
}

}  // namespace
