/*
 * Turns the error-report command's arguments into options and then drives the report dialog
 * headlessly through the application's operator. RunErrorReport expects options that
 * ParseErrorReport accepted. It queues the save answer, the control settings, the typed text and
 * the button press first, and only then clicks the menu item that opens the dialog. Success is
 * judged from what was shown, which answers stayed unused, and ExitCode.
 */
#include "host/ErrorReport.h"

#include <unistd.h>

#include <iostream>

#include "platform/CodePages.h"
#include "platform/Paths.h"
#include "rtl/SysUtils.h"
#include "vcl/Application.h"
#include "vcl/Operator.h"

namespace host {

using namespace vcl;

const char kErrorReportUsage[] =
    "       station-host [--plugin PATH] error-report --out PATH [--full] [--db] [--goods-db] [--config]\n"
    "                    [--logs] [--file-list] [--registry] [--attach FILE] [--text TEXT]\n";

const char kErrorReportHelp[] =
    "  error-report   make an error report as an operator would (headless): --full picks\n"
    "                 \"Полный отчет\", the item flags tick the manual boxes, --attach ticks\n"
    "                 the attachment and names the file, --text is typed into the description;\n"
    "                 exit status 0 when the report was created and checked, 1 when not\n";

namespace {

const char kReportItem[] = "Настройка|Создать отчет об ошибке";

// A relative path is taken from the current directory, as a shell user means it.
std::string Absolute(const std::string& Path) {
  // A ':' in the second character marks a drive path such as "C:\x", which is kept as it is, like
  // a path starting with '/'.
  bool drive = Path.size() >= 2 && Path[1] == ':';
  if (Path.empty() || Path[0] == '/' || drive) return Path;
  char cwd[4096];
  // If getcwd fails, the path is returned unchanged.
  if (!getcwd(cwd, sizeof cwd)) return Path;
  return std::string(cwd) + "/" + Path;
}

// Converts to UTF-8 and drops every carriage return, so "a\r\nb" prints as "a\nb".
std::string Utf8Text(const AnsiString& Ansi) {
  std::string out;
  for (char c : win::AnsiToUtf8(Ansi))
    if (c != '\r') out += c;
  return out;
}

}  // namespace

bool ParseErrorReport(const std::vector<std::string>& Args, TErrorReportOptions& o,
                      std::string& Why) {
  for (size_t i = 0; i < Args.size(); ++i) {
    const std::string& a = Args[i];
    bool hasValue = i + 1 < Args.size();
    // The value check comes before the option is handled, so a trailing "--out" fails instead of
    // reading past the end. A value that looks like an option is still taken as a value: "--out
    // --full" sets Out to "--full".
    if ((a == "--out" || a == "--attach" || a == "--text") && !hasValue) {
      Why = std::string("error-report: ").append(a).append(" needs a value");
      return false;
    }
    if (a == "--out") o.Out = Args[++i];
    else if (a == "--full") o.Full = true;
    else if (a == "--db") o.DB = true;
    else if (a == "--goods-db") o.GoodsDB = true;
    else if (a == "--config") o.Config = true;
    else if (a == "--logs") o.Logs = true;
    else if (a == "--file-list") o.FileList = true;
    else if (a == "--registry") o.Registry = true;
    else if (a == "--attach") o.Attach = true, o.AttachFile = Args[++i];
    else if (a == "--text") o.HasText = true, o.Text = Args[++i];
    else {
      Why = std::string("error-report: unknown option ").append(a);
      return false;
    }
  }
  // Why is set only here; options parsed so far stay in o either way.
  if (o.Out.empty()) Why = "error-report needs --out PATH, where the archive goes";
  return !o.Out.empty();
}

int RunErrorReport(const TErrorReportOptions& o) {
  THeadlessOperator* op = Application->Operator();
  bool messageShown = false;
  // Progress results are echoed; a message box is printed and taken as the sign that the dialog
  // produced a report.
  op->OnShown = [&](const TShown& s) {
    if (s.Kind == TShownKind::skProgress) {
      std::cout << "progress " << s.Result << std::endl;
    } else if (s.Kind == TShownKind::skMessageBox) {
      std::cout << Utf8Text(s.Text) << std::endl;
      messageShown = true;
    }
  };

  op->AnswerSave(win::ToWindowsPath(Absolute(o.Out)));
  // The boxes are ticked before "Полный отчет" greys them out.
  const std::pair<bool, const char*> boxes[] = {{o.DB, "cbDB"},         {o.GoodsDB, "cbDBTov"},
                                                {o.Config, "cbConfig"}, {o.Logs, "cbLog"},
                                                {o.FileList, "cbFilList"}, {o.Registry, "cbReestr"}};
  for (const auto& [ticked, name] : boxes)
    if (ticked) op->SetControl(name, "1");
  if (o.Attach) {
    op->SetControl("cbFile", "1");
    op->SetControl("Edit1", win::ToWindowsPath(Absolute(o.AttachFile)));
  }
  if (o.Full) op->SetControl("rbAll", "1");
  if (o.HasText) op->TypeText("Memo1", win::Utf8ToAnsi(o.Text));
  op->PressButton("BitBtn1");

  int status = 0;
  // ExitCode starts at 1, so the run counts as failed unless the click sets it otherwise; it is
  // returned only when no exception and no unused answer set status.
  ExitCode = 1;  // what the command leaves unsaid has not been done
  try {
    op->ClickMenu(win::Utf8ToAnsi(kReportItem));
  } catch (const Exception& e) {
    std::cerr << "station-host: " << win::AnsiToUtf8(e.Message()) << "\n";
    status = 1;
  }
  op->OnShown = nullptr;
  // A queued answer the dialog never consumed means the run did not go as scripted.
  for (const std::string& unused : op->UnusedAnswers()) {
    std::cerr << "station-host: unused answer: " << unused << "\n";
    status = 1;
  }
  // With no message box shown, 1 is returned even when everything else succeeded.
  if (!messageShown) {
    std::cerr << "station-host: the dialog ended without a report\n";
    return 1;
  }
  return status != 0 ? status : ExitCode;
}

}  // namespace host
