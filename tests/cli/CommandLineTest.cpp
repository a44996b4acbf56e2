// Every command-line program answers --help with its usage on stdout and exit
// status 0, and refuses bad usage with what was wrong, then the usage, on
// stderr and exit status 2, before it touches any file.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/TempDrive.h"

using testing_support::BinDir;
using testing_support::RunCommand;
using testing_support::TempDrive;

namespace {

// Exit status, captured stdout and the stderr text of one run.
struct Answer {
  int Status;
  std::string Out, Err;
};

// Program run in Drive's root with Arguments (shell words), no display and no input.
Answer RunProgram(const TempDrive& Drive, const std::string& Program,
                  const std::string& Arguments) {
  Answer a;
  // The command changes to the drive's root and drops DISPLAY. It feeds /dev/null as input and
  // sends stderr to stderr.txt there, while stdout comes back through RunCommand. Arguments are
  // inserted unquoted, so the shell splits them: "install-update ''" passes one empty argument.
  std::string command = "cd '";
  command.append(Drive.Root()).append("' && env -u DISPLAY '").append(BinDir()).append("/");
  command.append(Program).append("' ").append(Arguments).append(" </dev/null 2>stderr.txt");
  a.Status = RunCommand(command, &a.Out);
  // stderr.txt is rewritten by each run, so it holds only this program's errors.
  a.Err = Drive.ReadFile("stderr.txt");
  return a;
}

struct HelpCase {
  const char* Program;
  const char* Arguments;
  const char* Mentions;  // a line of the help that only the full text has
};

TEST(CommandLine, HelpPrintsTheUsageOnStdoutAndExitsZero) {
  const HelpCase cases[] = {
      {"station-host", "--help", "install-update PACKAGE"},
      {"station-host", "error-report --help", "STATION_DRIVE_C"},
      {"upd-unzip", "--help", "-R ROOTDIR   drop the leading stored directory"},
      {"upd-unzip", "-h", "Exit status:"},
      {"upd-unzip", "-l --help x.zip", "Exit status:"},
      {"upd-7z", "--help", "upd-7z t [-p{PASSWORD}] [-q] ARCHIVE"},
      {"upd-7z", "a --help", "-mhe=on        encrypt the entry names too"},
      {"upd-7z", "t --help", "Exit status:"},
  };
  TempDrive drive;
  for (const HelpCase& c : cases) {
    SCOPED_TRACE(std::string(c.Program) + " " + c.Arguments);
    const Answer a = RunProgram(drive, c.Program, c.Arguments);
    EXPECT_EQ(a.Status, 0);
    // rfind from position 0 can only match at the start, making this a prefix test: stdout must
    // open with "usage: " and the program name.
    EXPECT_EQ(a.Out.rfind(std::string("usage: ") + c.Program, 0), 0u) << a.Out;
    EXPECT_NE(a.Out.find(c.Mentions), std::string::npos) << a.Out;
    // Help goes to stdout alone; any stderr text fails the case.
    EXPECT_EQ(a.Err, "");
  }
}

struct BadCase {
  const char* Program;
  const char* Arguments;
  const char* Reason;  // the first line of stderr, after "program: "
};

TEST(CommandLine, BadUsageSaysWhatIsWrongAndExitsTwo) {
  const BadCase cases[] = {
      {"station-host", "--bogus", "unknown argument --bogus"},
      {"station-host", "--flag", "--flag needs a value"},
      {"station-host", "--flag x --headless menu", "--flag needs a number, not x"},
      {"station-host", "--headless --plugin", "--plugin needs a value"},
      {"station-host", "--headless --script", "--script needs a value"},
      {"station-host", "menu", "menu and --script run without the window: add --headless"},
      {"station-host", "--headless",
       "--headless needs something to do: menu, --script FILE, install-update or error-report"},
      {"station-host", "--headless menu --script s.txt",
       "menu, --script, install-update and error-report exclude each other"},
      {"station-host", "install-update", "install-update needs a package"},
      {"station-host", "install-update ''", "install-update needs a package"},
      {"station-host", "install-update a.Ov9 install-update b.Ov9", "one package at a time"},
      {"station-host", "--headless menu error-report --out r.7z",
       "menu, --script, install-update and error-report exclude each other"},
      {"station-host", "error-report --full",
       "error-report needs --out PATH, where the archive goes"},
      {"station-host", "error-report --out", "error-report: --out needs a value"},
      {"station-host", "error-report --out r.7z --attach", "error-report: --attach needs a value"},
      {"station-host", "error-report --out r.7z --everything",
       "error-report: unknown option --everything"},
      {"upd-unzip", "", "no archive given"},
      {"upd-unzip", "-Z x.zip", "unknown option -Z"},
      {"upd-unzip", "-lZ x.zip", "unknown option -Z"},
      {"upd-unzip", "x.zip -P", "option -P needs a value"},
      {"upd-unzip", "-d '' x.zip", "option -d needs a directory"},
      {"upd-unzip", "-o -n x.zip", "-o and -n exclude each other"},
      {"upd-unzip", "-l -t x.zip", "-l and -t exclude each other"},
      {"upd-7z", "", "no command given (a to add, t to test)"},
      {"upd-7z", "x out.7z '*.*'", "unknown command x"},
      {"upd-7z", "a", "a needs an archive and at least one mask"},
      {"upd-7z", "a out.7z", "a needs an archive and at least one mask"},
      {"upd-7z", "a -mx4 out.7z '*.*'", "option -mx takes 0, 3, 5, 7 or 9"},
      {"upd-7z", "a -v0 out.7z '*.*'",
       "option -v takes a size in bytes from 1 to 2g-1 (k, m, g allowed)"},
      {"upd-7z", "a -v2g out.7z '*.*'",
       "option -v takes a size in bytes from 1 to 2g-1 (k, m, g allowed)"},
      {"upd-7z", "a -root", "option -root needs a directory"},
      {"upd-7z", "a -k out.7z '*.*'", "unknown option -k"},
      {"upd-7z", "t", "t needs exactly one archive"},
      {"upd-7z", "t a.7z b.7z", "t needs exactly one archive"},
      {"upd-7z", "t -mx5 a.7z", "unknown option -mx5"},
  };
  // One drive is shared by all cases, so the checks after the loop cover every run: none may have
  // created out.7z or r.7z, the outputs several cases name.
  TempDrive drive;
  for (const BadCase& c : cases) {
    SCOPED_TRACE(std::string(c.Program) + " " + c.Arguments);
    const Answer a = RunProgram(drive, c.Program, c.Arguments);
    EXPECT_EQ(a.Status, 2);
    EXPECT_EQ(a.Out, "");
    // Only the first stderr line is compared exactly, as "program: reason"; the usage may appear
    // anywhere after it.
    const std::string first = a.Err.substr(0, a.Err.find('\n'));
    EXPECT_EQ(first, std::string(c.Program) + ": " + c.Reason) << a.Err;
    EXPECT_NE(a.Err.find(std::string("usage: ") + c.Program), std::string::npos) << a.Err;
  }
  // Refused before anything was written.
  EXPECT_FALSE(drive.Exists("out.7z"));
  EXPECT_FALSE(drive.Exists("r.7z"));
}

}  // namespace
