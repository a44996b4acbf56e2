#include "host/InstallUpdate.h"

#include <filesystem>
#include <iostream>
#include <string_view>
#include <vector>

#include "platform/CodePages.h"
#include "platform/Paths.h"
#include "plugin/Texts.h"
#include "rtl/SysUtils.h"
#include "vcl/Application.h"
#include "vcl/Operator.h"

namespace host {

namespace {

// A box's text as the terminal shows it: UTF-8, lines ending in LF.
std::string Printable(std::string_view Ansi) {
  std::string text = win::AnsiToUtf8(Ansi), out;
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  return out;
}

}  // namespace

int InstallUpdate(const std::string& Package) {
  vcl::THeadlessOperator* op = vcl::Application->Operator();
  std::error_code ec;
  std::filesystem::path path = std::filesystem::absolute(Package, ec);
  op->AnswerOpen(win::ToWindowsPath(ec ? Package : path.string()));
  vcl::ExitCode = 1;  // what the command leaves unsaid has not been done
  try {
    op->ClickMenu(vcl::AnsiString(plugin::SSettingsMenu) + "|" + plugin::SUpdateItem);
  } catch (const vcl::Exception& e) {
    std::cerr << "station-host: install-update: " << win::AnsiToUtf8(e.Message()) << "\n";
    return 1;
  }
  for (const std::string& unused : op->UnusedAnswers())
    std::cerr << "station-host: install-update: unused answer: " << unused << "\n";

  // The command ends with exactly one box of its own; any before it were asked
  // of the operator on the way (and got their default button).
  const std::vector<vcl::TShown> shownAll = op->Shown();
  const vcl::TShown* last = nullptr;
  for (const vcl::TShown& shown : shownAll) {
    if (shown.Kind != vcl::TShownKind::skMessageBox) continue;
    if (last)
      std::cerr << "station-host: install-update: answered by its default button: "
                << Printable(last->Text) << "\n";
    last = &shown;
  }
  if (!last) {
    std::cerr << "station-host: install-update: the install command showed no message\n";
    return 1;
  }
  std::cout << Printable(last->Text) << "\n";
  return vcl::ExitCode;
}

}  // namespace host
