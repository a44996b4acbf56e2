// upd-unzip on the shrunk, reduced and imploded archives of
// tests/fixtures/legacy: the same files as `unzip` makes of them, and the
// reduced entry (which unzip cannot read) the same as its plain text.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/TempDrive.h"

namespace {

using testing_support::RunCommand;
using testing_support::TempDrive;

TEST(UpdUnzipLegacy, ExtractsLikeUnzip) {
  TempDrive drive;
  const std::string fixtures = testing_support::SourceDir() + "/tests/fixtures/legacy/";
  for (const char* name :
       {"shrink.zip", "SHRUNK.ZIP", "implode.zip", "imploding-4Kdict-2trees.zip",
        "imploding-8Kdict-3trees.zip", "lorem-ipsum-implode.zip", "moby-imploded.zip"}) {
    const std::string a = fixtures + name;
    const std::string ours = drive.Host(std::string("ours/") + name);
    const std::string ref = drive.Host(std::string("ref/") + name);
    std::string err;
    EXPECT_EQ(RunCommand(testing_support::BinDir() + "/upd-unzip -q -d '" + ours + "' '" + a +
                             "' </dev/null 2>&1",
                         &err),
              0)
        << name << ": " << err;
    ASSERT_EQ(RunCommand("mkdir -p '" + ref + "' && unzip -q -d '" + ref + "' '" + a + "'"), 0)
        << name;
    std::string diff;
    EXPECT_EQ(RunCommand("diff -r '" + ref + "' '" + ours + "' 2>&1", &diff), 0)
        << name << ": " << diff;
  }
  const std::string ours = drive.Host("ours/reduce");
  EXPECT_EQ(RunCommand(testing_support::BinDir() + "/upd-unzip -q -d '" + ours + "' '" + fixtures +
                       "reduce.zip' </dev/null"),
            0);
  EXPECT_EQ(drive.ReadFile("ours/reduce/first.txt"),
            testing_support::ReadHostFile(fixtures + "first.txt"));
}

}  // namespace
