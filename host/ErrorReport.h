#pragma once
// station-host error-report: makes an error report from the command line the
// way an operator would, through the plug-in's menu item and dialog on the
// scripted operator (headless).
#include <string>
#include <vector>

namespace host {

struct TErrorReportOptions {
  std::string Out;  // where the archive goes (answers the save dialog)
  bool Full = false;
  bool DB = false, GoodsDB = false, Config = false, Logs = false, FileList = false, Registry = false;
  bool Attach = false;
  std::string AttachFile;
  bool HasText = false;
  std::string Text;  // UTF-8, typed into the memo after its lines
};

// The usage lines, and what the command and its options do.
extern const char kErrorReportUsage[];
extern const char kErrorReportHelp[];

// The arguments after "error-report"; false on bad usage, with the reason in Why.
bool ParseErrorReport(const std::vector<std::string>& Args, TErrorReportOptions& Options,
                      std::string& Why);

// Clicks the report item (the plug-in must be loaded with flag 0), fills the
// dialog, presses "Создать" and answers the save dialog; prints each gauge
// value ("progress N") and every message shown, in UTF-8. 0 when the report
// was created and checked, 1 when not.
int RunErrorReport(const TErrorReportOptions& Options);

}  // namespace host
