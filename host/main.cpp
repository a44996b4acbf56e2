// station-host: a stand-in for the station's control program. It creates the
// main form and menu, loads the plug-in UpDate.so, calls Load after the form
// exists and UnLoad before it goes, and runs the message loop with a window
// (FLTK) or headless for scripts and tests.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>

#include "host/ErrorReport.h"
#include "host/HostForm.h"
#include "host/InstallUpdate.h"
#include "host/PluginLibrary.h"
#include "platform/CodePages.h"
#include "platform/Paths.h"
#include "vcl/Application.h"
#include "vcl/Operator.h"

namespace {

const char kUsage[] =
    "usage: station-host [--flag N] [--plugin PATH]            show the window\n"
    "       station-host --headless [--flag N] [--plugin PATH] menu\n"
    "       station-host --headless [--flag N] [--plugin PATH] --script FILE\n"
    "       station-host [--flag N] [--plugin PATH] install-update PACKAGE\n";

const char kHelp[] =
    "Stands in for the station's control program: its main form with the menus\n"
    "\"&Файл\" and \"&Настройка\", the plug-in UpDate.so loaded into it.\n"
    "  --flag N       the flag given to Load (not 0: the form is named AppBuilder)\n"
    "  --plugin PATH  the plug-in to load (default: UpDate.so beside this program,\n"
    "                 else ../lib/mirsal-station/UpDate.so from it)\n"
    "  --headless     no window: the operator's answers come from a script\n"
    "  menu           print the menu tree after Load\n"
    "  --script FILE  run a script of operator commands and print what was shown\n"
    "  install-update PACKAGE\n"
    "                 install an update package as the operator would (headless):\n"
    "                 print the final message; exit 0 when queued, 1 when not\n";

const char kEnvironment[] =
    "Drive C: is the directory STATION_DRIVE_C names (default\n"
    "$HOME/.local/share/mirsal-station/drive_c); SEVENZIP_LIB names the 7-Zip\n"
    "library (default /usr/lib/p7zip/7z.so).\n"
    "Exit status 2 means bad usage.\n";

// One run's choices; at most one of Menu, Script, Package and ErrorReport leads to an action.
struct Options {
  bool Headless = false;
  int Flag = 0;
  std::string Plugin;
  bool Menu = false;
  std::string Script;
  std::string Package;  // install-update
  bool ErrorReport = false;
  host::TErrorReportOptions Report;
};

// False on bad usage, with the reason in Why.
bool Parse(int argc, char** argv, Options& o, std::string& Why) {
  // Stores the message and yields false, so each bad-usage branch ends in a single return.
  auto refuse = [&Why](std::string Text) {
    Why = std::move(Text);
    return false;
  };
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // An empty next argument counts as missing, so `--plugin ""` is refused like a trailing
    // --plugin.
    const bool hasValue = i + 1 < argc && *argv[i + 1];
    if ((a == "--flag" || a == "--plugin" || a == "--script" || a == "install-update") && !hasValue)
      return refuse(a == "install-update" ? "install-update needs a package"
                                          : a.append(" needs a value"));
    if (a == "--headless") o.Headless = true;
    else if (a == "menu") o.Menu = true;
    else if (a == "--flag") {
      char* end = nullptr;
      // strtol leaves end at the first unread character: "--flag 3x" stops at x and is refused.
      o.Flag = static_cast<int>(std::strtol(argv[++i], &end, 10));
      if (*end) return refuse(std::string("--flag needs a number, not ").append(argv[i]));
    } else if (a == "--plugin") o.Plugin = argv[++i];
    else if (a == "--script") o.Script = argv[++i];
    else if (a == "install-update") {
      if (!o.Package.empty()) return refuse("one package at a time");
      o.Package = argv[++i];
      // Installing always runs headless, with or without --headless.
      o.Headless = true;
    } else if (a == "error-report") {
      // Everything after error-report belongs to ParseErrorReport, so this returns at once and the
      // checks below never run; only options given before it are tested for conflicts here.
      o.ErrorReport = o.Headless = true;
      if (o.Menu || !o.Script.empty() || !o.Package.empty())
        return refuse("menu, --script, install-update and error-report exclude each other");
      return host::ParseErrorReport({argv + i + 1, argv + argc}, o.Report, Why);
    } else return refuse(std::string("unknown argument ").append(a));
  }
  // Counts the chosen actions: "menu --script F" gives 1 + 1 = 2 and is refused.
  if ((o.Menu ? 1 : 0) + (o.Script.empty() ? 0 : 1) + (o.Package.empty() ? 0 : 1) > 1)
    return refuse("menu, --script, install-update and error-report exclude each other");
  if (!o.Headless && (o.Menu || !o.Script.empty()))
    return refuse("menu and --script run without the window: add --headless");
  // install-update has already set Headless, so it passes; a bare --headless has nothing to run
  // and is refused.
  if (o.Headless && !o.Menu && o.Script.empty() && o.Package.empty())
    return refuse(
        "--headless needs something to do: menu, --script FILE, install-update or error-report");
  return true;
}

// Binary mode hands the script over byte for byte, with line ends unchanged.
bool ReadFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  text = s.str();
  return true;
}

// Runs the script and prints what the operator saw; 1 when the script failed.
int RunScript(const std::string& Text) {
  vcl::THeadlessOperator* op = vcl::Application->Operator();
  int status = 0;
  try {
    op->RunScript(Text);
  } catch (const vcl::Exception& e) {
    // The transcript up to the failure is still printed, so the output shows how far the script
    // got.
    std::cout << op->Transcript();
    std::cerr << "station-host: script " << win::AnsiToUtf8(e.Message()) << "\n";
    return 1;
  }
  std::cout << op->Transcript();
  // Each answer the script supplied but nothing asked for is reported, and any one of them makes
  // the run fail.
  for (const std::string& unused : op->UnusedAnswers()) {
    std::cerr << "station-host: unused answer: " << unused << "\n";
    status = 1;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // --help is looked for before parsing, so it wins even among arguments that would be refused.
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0) {
      std::cout << kUsage << host::kErrorReportUsage << kHelp << host::kErrorReportHelp
                << kEnvironment;
      return 0;
    }
  Options o;
  std::string why;
  if (!Parse(argc, argv, o, why)) {
    std::cerr << "station-host: " << why << "\n"
              << kUsage << host::kErrorReportUsage << "Try 'station-host --help' for more.\n";
    return 2;
  }
  // Only the window needs X; headless runs never check DISPLAY.
  if (!o.Headless && !std::getenv("DISPLAY")) {
    std::cerr << "station-host: no display (DISPLAY is not set); the window needs an X display.\n"
                 "Run it headless instead, for example:\n"
                 "  station-host --headless menu\n"
                 "  station-host --headless --script FILE\n"
                 "or under a virtual display: xvfb-run station-host\n";
    return 2;
  }
  std::string script;
  // The script is read before anything is created, so an unreadable file ends with status 2 and
  // nothing to tear down.
  if (!o.Script.empty() && !ReadFile(o.Script, script)) {
    std::cerr << "station-host: cannot read " << o.Script << "\n";
    return 2;
  }

  try {
    vcl::Application->Initialize(o.Headless ? vcl::TBackEndKind::Headless : vcl::TBackEndKind::Fltk);
  } catch (const vcl::Exception& e) {
    std::cerr << "station-host: " << win::AnsiToUtf8(e.Message()) << "\n";
    return 2;
  }
  // The form and its menus exist before the plug-in loads, because Load puts its items into them.
  vcl::TForm* form = host::CreateMainForm(o.Flag);

  host::TPluginLibrary plugin(o.Plugin.empty() ? host::DefaultPluginPath() : o.Plugin);
  if (!plugin.Loaded()) {
    std::cerr << "station-host: " << plugin.Error() << "\n";
    // The form is destroyed here too, because UnLoad is never called when loading failed.
    vcl::Application->DestroyComponents();
    return 1;
  }
  plugin.Load(o.Flag);

  int status = 0;
  // Picks exactly one action in this order; with no headless action chosen, the window runs until
  // it is closed.
  if (o.Menu) std::cout << host::MenuTree(form);
  else if (!o.Package.empty()) status = host::InstallUpdate(o.Package);
  else if (o.ErrorReport) status = host::RunErrorReport(o.Report);
  else if (o.Headless) status = RunScript(script);
  else vcl::Application->Run();

  // The plug-in's items live in the host's menu: UnLoad while it exists.
  plugin.UnLoad();
  // Runs after UnLoad, so the plug-in removes its items while the menu still exists.
  vcl::Application->DestroyComponents();
  return status;
}
