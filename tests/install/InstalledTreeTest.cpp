// The product where it is put: installed into a prefix by cmake --install, and
// unpacked from the Debian package by dpkg-deb. Each tree runs by itself: the
// host finds the plug-in and libvcl.so, the tools the 7-Zip library, with no
// variable pointing into the build tree.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/TempDrive.h"
#include "tests/support/VirtualDisplay.h"
#include "tests/update/UpdateTestSupport.h"

using testing_support::RunCommand;
using testing_support::TempDrive;
using testing_support::VirtualDisplay;
using update_test::MakePackage;
using update_test::Quote;

namespace {

struct ShellRun {
  int Status;
  std::string Out;
};

// Command with the loader's search path cleared, standard error joined to the output.
ShellRun Sh(const std::string& Command) {
  ShellRun r;
  std::string line = "env -u LD_LIBRARY_PATH -u SEVENZIP_LIB ";
  line.append(Command).append(" 2>&1");
  r.Status = RunCommand(line, &r.Out);
  return r;
}

bool Has(const std::string& Text, const std::string& Part) {
  return Text.find(Part) != std::string::npos;
}

// Root's bin/ and lib/mirsal-station/ hold the product and nothing else of the
// build (tests, fuzzers, benchmarks).
void ExpectLayout(const std::string& Root) {
  EXPECT_EQ(Sh("ls " + Quote(Root + "/bin")).Out, "station-host\nupd-7z\nupd-pack\nupd-unzip\n");
  EXPECT_EQ(Sh("ls " + Quote(Root + "/lib/mirsal-station")).Out, "UpDate.so\nlibvcl-fltk.so\nlibvcl.so\n");
}

// The programs in Bin do their real work on Drive: the host's menu with the
// plug-in loaded, an update installed and queued, a package listed, a 7z
// archive written and tested.
void ExpectProgramsRun(const std::string& Bin, const TempDrive& Drive) {
  const std::string host = Quote(Bin + "/station-host");
  ShellRun r = Sh(host + " --headless menu");
  EXPECT_EQ(r.Status, 0) << r.Out;
  EXPECT_TRUE(Has(r.Out, "Установить обновление Мирсал из файла")) << r.Out;
  EXPECT_TRUE(Has(r.Out, "Создать отчет об ошибке")) << r.Out;

  Drive.WriteFile("KORA/MirsalUpdate.exe", "MZ");
  const std::string package =
      MakePackage(Drive, "upd.Ov9",
                  {{"a.exe", std::string(5000, 'a')},
                   {"b.dll", "b"},
                   {"FILES.ini", "[ExeFiles]\r\nCount=3\r\nFile0=a.exe\r\nFile1=b.dll\r\n"}});
  r = Sh(host + " install-update " + Quote(package));
  EXPECT_EQ(r.Status, 0) << r.Out;
  EXPECT_EQ(r.Out.rfind("Выбранное обновление содержало 2 файлов и добавлено в очередь.", 0), 0u)
      << r.Out;
  EXPECT_EQ(Drive.ReadFile("KORA/Update/b.dll"), "b");
  EXPECT_TRUE(Has(Drive.ReadFile("KORA/Update/MirsalUpdate.ini"), "b.dll=")) << "queue not written";

  r = Sh(Quote(Bin + "/upd-unzip") + " -l " + Quote(package));
  EXPECT_EQ(r.Status, 0) << r.Out;
  EXPECT_TRUE(Has(r.Out, "FILES.ini")) << r.Out;

  // upd-pack reads the package as a station would.
  r = Sh(Quote(Bin + "/upd-pack") + " check " + Quote(package));
  EXPECT_EQ(r.Status, 0) << r.Out;
  EXPECT_TRUE(Has(r.Out, "OK: a station without keys installs all of it")) << r.Out;

  Drive.WriteFile("report/info.txt", "pump 3");
  const std::string archive = Drive.Host("report.7z");
  r = Sh(Quote(Bin + "/upd-7z") + " a -p914 -mx5 -q -root " + Quote(Drive.Host("report/")) + " " +
         Quote(archive) + " " + Quote(Drive.Host("report/*.*")));
  EXPECT_EQ(r.Status, 0) << r.Out;
  r = Sh(Quote(Bin + "/upd-7z") + " t -p914 " + Quote(archive));
  EXPECT_EQ(r.Status, 0) << r.Out;
  r = Sh("7z t -p914 " + Quote(archive));
  EXPECT_EQ(r.Status, 0) << r.Out;
}

// The host opens its window with the FLTK back end from Root's
// lib/mirsal-station/ (still running two seconds later, in its message loop);
// without that module it says so and stops. The command-line tools never
// load FLTK (nor libcrypto, loaded at the first AES entry).
void ExpectWindowBackEnd(const std::string& Root) {
  const std::string tool = Sh("ldd " + Quote(Root + "/bin/upd-unzip")).Out;
  EXPECT_FALSE(Has(tool, "libfltk")) << "upd-unzip loads FLTK at its start";
  EXPECT_FALSE(Has(tool, "libcrypto")) << "upd-unzip loads libcrypto at its start";
  if (!VirtualDisplay::Available()) GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps.sh installs it)";
  VirtualDisplay display;
  ASSERT_FALSE(display.Display().empty()) << "Xvfb did not start";
  const std::string host = "DISPLAY=" + display.Display() + " timeout 2 " + Quote(Root + "/bin/station-host");
  ShellRun r = Sh(host);
  EXPECT_EQ(r.Status, 124) << r.Out;
  ASSERT_EQ(Sh("rm " + Quote(Root + "/lib/mirsal-station/libvcl-fltk.so")).Status, 0);
  r = Sh(host);
  EXPECT_EQ(r.Status, 2) << r.Out;
  EXPECT_TRUE(Has(r.Out, "station-host: The window back end libvcl-fltk.so cannot be loaded: ")) << r.Out;
  EXPECT_TRUE(Has(r.Out, "/lib/mirsal-station/libvcl-fltk.so: cannot open shared object file")) << r.Out;
}

TEST(InstalledTree, RunsFromAnyPrefixWithoutEnvironment) {
  TempDrive drive;
  const std::string prefix = drive.Host("opt/mirsal");
  ShellRun r = Sh(Quote(STATION_CMAKE) + " --install " + Quote(STATION_BUILD_DIR) + " --prefix " +
                  Quote(prefix));
  ASSERT_EQ(r.Status, 0) << r.Out;
  ExpectLayout(prefix);
  // The build's run path ($ORIGIN) must not be left behind: libvcl.so is not in bin/.
  EXPECT_TRUE(Has(Sh("readelf -d " + Quote(prefix + "/bin/station-host")).Out,
                  "$ORIGIN/../lib/mirsal-station"));
  ExpectProgramsRun(prefix + "/bin", drive);
  ExpectWindowBackEnd(prefix);
}

TEST(InstalledTree, RunPathsNeverNameTheCurrentDirectory) {
  // An empty entry in a run path (such as a trailing ':') makes the loader
  // look for every library, libstdc++ too, in whatever directory the
  // program is started from.
  for (const char* file : {"station-host", "upd-unzip", "upd-7z", "libvcl.so", "libvcl-fltk.so", "UpDate.so"}) {
    const std::string path = testing_support::BinDir() + "/" + file;
    const ShellRun r = Sh("readelf -d " + Quote(path) + " | sed -n 's/.*(RUNPATH).*\\[\\(.*\\)\\]/:\\1:/p'");
    ASSERT_EQ(r.Status, 0) << r.Out;
    EXPECT_TRUE(Has(r.Out, ":$ORIGIN:")) << file << ": " << r.Out;
    EXPECT_FALSE(Has(r.Out, "::")) << file << ": " << r.Out;
  }
}

TEST(InstalledTree, DebianPackageUnpackedRunsAndNamesItsDependencies) {
  if (RunCommand("command -v dpkg-deb && command -v dpkg-shlibdeps >/dev/null") != 0)
    GTEST_SKIP()
        << "dpkg-deb or dpkg-shlibdeps missing (package dpkg-dev, see scripts/install-deps.sh)";
  TempDrive drive;
  const std::string out = drive.Host("pkg");
  ShellRun r =
      Sh(Quote(STATION_CPACK) + " -G DEB --config " +
         Quote(std::string(STATION_BUILD_DIR) + "/CPackConfig.cmake") + " -B " + Quote(out));
  ASSERT_EQ(r.Status, 0) << r.Out;
  std::string deb = Sh("ls " + Quote(out) + "/*.deb").Out;
  ASSERT_FALSE(deb.empty());
  deb.pop_back();  // the newline

  const std::string depends = Sh("dpkg-deb -f " + Quote(deb) + " Depends").Out;
  for (const char* needed : {"p7zip-full", "libfltk1.3", "libc6", "libstdc++6", "libsodium23", "libssl3"})
    EXPECT_TRUE(Has(depends, needed)) << needed << " missing from: " << depends;

  const std::string root = drive.Host("root");
  r = Sh("dpkg-deb -x " + Quote(deb) + " " + Quote(root));
  ASSERT_EQ(r.Status, 0) << r.Out;
  ExpectLayout(root + "/usr");
  ExpectProgramsRun(root + "/usr/bin", drive);
}

}  // namespace
