// upd-7z, the command-line front end, judged by the 7z tool.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "tests/sevenzip/SevenZipTestSupport.h"

using namespace sztest;
using testing_support::TempDrive;
namespace fs = std::filesystem;

namespace {

int Upd7z(const std::string& args, std::string* err = nullptr) {
  // The shell applies redirections left to right, so stderr goes into the captured output while
  // stdout is discarded.
  return RunCommand(testing_support::BinDir() + "/upd-7z " + args + " 2>&1 >/dev/null", err);
}

std::vector<std::string> Paths(const std::string& archive, const std::string& password) {
  std::vector<std::string> paths;
  for (const TSltEntry& e : ListArchive(archive, password)) paths.push_back(e.at("Path"));
  // Sorted so the result can be compared regardless of the archive's entry order.
  std::sort(paths.begin(), paths.end());
  return paths;
}

}  // namespace

TEST(UpdTool, AddsRelativeToTheRoot) {
  TempDrive drive;
  drive.WriteFile("stage/info.txt", "i");
  drive.WriteFile("stage/sub/deep.txt", "d");
  const std::string stage = drive.Host("stage");
  struct Case {
    std::string Args;
    std::vector<std::string> Expected;
  };
  // The first case names the root explicitly, and the second takes it from the first mask's
  // directory. Without -r, sub appears only as a directory entry, while -r adds its contents.
  const Case cases[] = {
      {"-p914 -mx5 -root " + Quote(stage + "/") + " out.7z " + Quote(stage + "/*.*"), {"info.txt", "sub"}},
      {"-p914 out.7z " + Quote(stage + "/*.*"), {"info.txt", "sub"}},  // root from the first mask
      {"-p914 -r -q out.7z " + Quote(stage + "/*.*"), {"info.txt", "sub", "sub/deep.txt"}},
  };
  for (const Case& c : cases) {
    // Each case starts with no archive.
    fs::remove(drive.Host("out.7z"));
    // Runs from the drive's root, because the relative out.7z is resolved against the working
    // directory.
    EXPECT_EQ(RunCommand("cd " + Quote(drive.Root()) + " && " + testing_support::BinDir() + "/upd-7z a " + c.Args +
                         " >/dev/null 2>&1"),
              0)
        << c.Args;
    EXPECT_EQ(TestArchive(drive.Host("out.7z"), "914"), 0) << c.Args;
    EXPECT_EQ(Paths(drive.Host("out.7z"), "914"), c.Expected) << c.Args;
  }
}

TEST(UpdTool, OptionsReachTheArchive) {
  TempDrive drive;
  drive.WriteFile("stage/a.bin", std::string(20000, 'a'));
  drive.WriteFile("stage/b.bin", std::string(20000, 'b'));
  const std::string mask = Quote(drive.Host("stage") + "/*.*");
  const std::string out = drive.Host("o.7z");

  ASSERT_EQ(Upd7z("a -p914 -mx0 " + Quote(out) + " " + mask), 0);
  const std::vector<TSltEntry> stored = ListArchive(out, "914");
  ASSERT_EQ(stored.size(), 2u);
  // -mx0 stores the data, so the method starts with "Copy".
  EXPECT_EQ(stored[0].at("Method").rfind("Copy", 0), 0u);

  fs::remove(out);
  ASSERT_EQ(Upd7z("a -p914 -ms=on " + Quote(out) + " " + mask), 0);
  std::string listing;
  RunCommand("7z l -slt -p914 " + Quote(out), &listing);
  // -ms=on must show up in the technical listing as a solid archive.
  EXPECT_NE(listing.find("Solid = +"), std::string::npos);

  fs::remove(out);
  ASSERT_EQ(Upd7z("a -p914 -mhe=on " + Quote(out) + " " + mask), 0);
  EXPECT_EQ(TestArchive(out, "914"), 0);
  EXPECT_TRUE(ListArchive(out, "wrong").empty());  // names are encrypted too

  ASSERT_EQ(Upd7z("a -p914 -mx0 -v15k " + Quote(drive.Host("v.7z")) + " " + mask), 0);
  // -v15k gives volumes of 15 × 1024 = 15360 bytes, and 40000 stored bytes plus headers need three
  // of them.
  EXPECT_EQ(fs::file_size(drive.Host("v.7z.001")), 15360u);
  EXPECT_TRUE(drive.Exists("v.7z.003"));
  EXPECT_EQ(TestArchive(drive.Host("v.7z.001"), "914"), 0);

  ASSERT_EQ(Upd7z("a -p914 -sfx " + Quote(drive.Host("s.7z")) + " " + mask), 0);
  // The .7z name becomes .exe.
  EXPECT_TRUE(fs::status(drive.Host("s.exe")).permissions() != fs::perms::none);
  // The executable checks itself with its own t command.
  EXPECT_EQ(RunCommand(Quote(drive.Host("s.exe")) + " t -p914 >/dev/null 2>&1"), 0);
}

TEST(UpdTool, ProgressLineOnATerminal) {
  TempDrive drive;
  drive.WriteFile("stage/a.bin", std::string(3000000, 'a'));
  drive.WriteFile("stage/b.bin", std::string(3000000, 'b'));
  std::wstring longName(70, L'\x434');  // "д" x 70: two bytes each on the terminal
  drive.WriteFile("stage/" + win::WideToUtf8(longName) + ".txt", "z");
  // stderr on a pseudo-terminal, as a person running the tool sees it.
  const char* const pty =
      "import os, subprocess, sys\n"
      "m, s = os.openpty()\n"
      "p = subprocess.Popen(sys.argv[1:], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=s)\n"
      "os.close(s)\n"
      "out = bytearray()\n"
      "while True:\n"
      "    try: d = os.read(m, 65536)\n"
      "    except OSError: break\n"
      "    if not d: break\n"
      "    out += d\n"
      "sys.stdout.buffer.write(out)\n"
      "sys.exit(p.wait())\n";
  std::string screen;
  // The Python script gives upd-7z's stderr a pseudo-terminal and copies everything it received to
  // stdout, where RunCommand captures it.
  ASSERT_EQ(RunCommand("python3 -c " + Quote(pty) + " " + testing_support::BinDir() + "/upd-7z a -p914 -mx0 " +
                           Quote(drive.Host("p.7z")) + " " + Quote(drive.Host("stage") + "/*.*") + " </dev/null",
                       &screen),
            0);
  std::vector<int> percents;
  // A progress update is a carriage return, a three-character number and '%', for example "\r
  // 42%", and each such number is collected.
  for (size_t pos = 0; (pos = screen.find('\r', pos)) != std::string::npos; ++pos)
    if (pos + 4 < screen.size() && screen[pos + 4] == '%') percents.push_back(std::stoi(screen.substr(pos + 1, 3)));
  ASSERT_GE(percents.size(), 3u) << screen;
  // A file that starts keeps the add's percentage.
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end())) << screen;
  EXPECT_EQ(percents.back(), 100);
  // A long name is cut by characters, never inside one.
  EXPECT_NE(screen.find("..." + win::WideToUtf8(std::wstring(53, L'\x434')) + ".txt"), std::string::npos);
  // A round trip through wide text must give back the same bytes, which would not happen if a
  // character were split.
  EXPECT_EQ(win::WideToUtf8(win::Utf8ToWide(screen)), screen);
  EXPECT_EQ(TestArchive(drive.Host("p.7z"), "914"), 0);
}

TEST(UpdTool, ExitStatus) {
  TempDrive drive;
  std::string err;
  for (const char* bad : {"", "x out.7z m", "a out.7z", "a -mx4 out.7z m", "a -zz out.7z m", "a -v out.7z m",
                          "a -root", "t", "t a.7z b.7z", "t -x a.7z", "t -mx5 a.7z"}) {
    // Every malformed command line must exit with status 2 and print the usage text on stderr.
    EXPECT_EQ(Upd7z(bad, &err), 2) << bad;
    EXPECT_NE(err.find("usage:"), std::string::npos) << bad;
  }
  // Failures at run time exit with 1: first no matching files, then an output directory that does
  // not exist.
  EXPECT_EQ(Upd7z("a " + Quote(drive.Host("e.7z")) + " " + Quote(drive.Host("none") + "/*.*"), &err), 1);
  EXPECT_NE(err.find("No files to add"), std::string::npos);
  EXPECT_EQ(Upd7z("a " + Quote(drive.Host("no/dir/e.7z")) + " " + Quote(drive.Host("*.*")), &err), 1);
  EXPECT_NE(err.find("cannot write"), std::string::npos);
  // The SFX copy fails before the library is called: only the component's message.
  drive.WriteFile("s.exe", "old");
  EXPECT_EQ(Upd7z("a -p1 -sfx " + Quote(drive.Host("s.7z")) + " " + Quote(drive.Host("*.*")), &err), 1);
  EXPECT_NE(err.find("upd-7z: Could not create SFX: "), std::string::npos) << err;
  // No library error is appended to the component's message.
  EXPECT_EQ(err.find("library"), std::string::npos) << err;
  EXPECT_EQ(drive.ReadFile("s.exe"), "old");
}

TEST(UpdTool, TestAgreesWithTheSevenZipTool) {
  TempDrive drive;
  drive.WriteFile("stage/info.txt", "fault");
  drive.WriteFile("stage/sub/big.bin", std::string(100000, 'b') + std::string(100000, 'c'));
  const std::string stage = drive.Host("stage");
  // The 7z tool builds the reference archive from inside the staging directory.
  ASSERT_EQ(RunCommand("cd " + Quote(stage) + " && 7z a -p914 ../tool.7z . >/dev/null 2>&1"), 0);
  ASSERT_EQ(Upd7z("a -p914 -r " + Quote(drive.Host("ours.7z")) + " " + Quote(stage + "/*.*")), 0);
  const std::string tool = drive.Host("tool.7z");
  fs::copy_file(tool, drive.Host("half.7z"));
  // Cutting the file to half its size makes a truncated archive.
  fs::resize_file(drive.Host("half.7z"), fs::file_size(tool) / 2);
  fs::copy_file(tool, drive.Host("flipped.7z"));
  {
    // A byte of the packed data, which starts after the 32-byte start header.
    std::fstream f(drive.Host("flipped.7z"), std::ios::in | std::ios::out | std::ios::binary);
    f.seekg(40);
    const char c = static_cast<char>(f.get());
    f.seekp(40);
    // XOR with 0x55 changes the byte whatever its value was.
    f.put(static_cast<char>(c ^ 0x55));
  }
  drive.WriteFile("text.7z", "not an archive");

  struct Case {
    std::string Archive;
    std::string Password;
    int Expected;
    std::string Reason;  // on stderr when it fails
  };
  const Case cases[] = {
      {"tool.7z", "914", 0, ""},
      {"ours.7z", "914", 0, ""},
      {"tool.7z", "wrong", 1, "wrong password"},
      {"half.7z", "914", 1, "truncated"},
      {"flipped.7z", "914", 1, "damaged data"},
      {"text.7z", "914", 1, "not a 7z archive"},
  };
  for (const Case& c : cases) {
    const std::string archive = Quote(drive.Host(c.Archive));
    // The 7z tool's verdict, which upd-7z's exit status must match.
    const bool judgedGood = TestArchive(drive.Host(c.Archive), c.Password) == 0;
    std::string out, err;
    // upd-7z runs twice, so that stdout and stderr are each captured alone.
    const int status = RunCommand(testing_support::BinDir() + "/upd-7z t -p" + Quote(c.Password) + " " +
                                      archive + " 2>/dev/null",
                                  &out);
    RunCommand(testing_support::BinDir() + "/upd-7z t -p" + Quote(c.Password) + " " + archive + " 2>&1 >/dev/null",
               &err);
    EXPECT_EQ(status, c.Expected) << c.Archive << " " << c.Password << "\n" << out << err;
    EXPECT_EQ(status == 0, judgedGood) << c.Archive << " " << c.Password;
    // An empty Reason is found in any text, so the good cases pass this check.
    EXPECT_NE(err.find(c.Reason), std::string::npos) << c.Archive << ": " << err;
    if (status == 0) {
      // A line per entry, as `7z l` counts them, and the summary.
      const size_t entries = ListArchive(drive.Host(c.Archive), c.Password).size();
      // The output has four lines beyond those for the entries.
      EXPECT_EQ(static_cast<size_t>(std::count(out.begin(), out.end(), '\n')), entries + 4) << out;
      // An entry line is "OK", five spaces and the path.
      EXPECT_NE(out.find("\nOK     sub/big.bin\n"), std::string::npos) << out;
      EXPECT_NE(out.find("Everything is Ok\nEntries: " + std::to_string(entries) + "\n"), std::string::npos)
          << out;
      EXPECT_EQ(err, "");
    }
  }

  // -q keeps the summary only.
  std::string quiet;
  EXPECT_EQ(RunCommand(testing_support::BinDir() + "/upd-7z t -q -p914 " + Quote(tool), &quiet), 0);
  EXPECT_EQ(quiet.find("OK "), std::string::npos) << quiet;
  EXPECT_NE(quiet.find("Everything is Ok"), std::string::npos) << quiet;

  // Without the library nothing can be tested: a failure, with the library's message.
  TEnvVar lib("SEVENZIP_LIB", drive.Host("nowhere/7z.so"));
  std::string err;
  EXPECT_EQ(Upd7z("t -p914 " + Quote(tool), &err), 1);
  EXPECT_NE(err.find("Perhaps 7za.dll not found"), std::string::npos) << err;
}
