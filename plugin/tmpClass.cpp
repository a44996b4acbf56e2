/*
 * Keeps the plug-in's one state object in the global tmpClass: DoLoad creates it, records Flag,
 * hooks items into the host form's settings menu and sets up the package open dialog, and DoUnLoad
 * frees them and clears the global. Flag 0 picks the "MainFrm" form and adds the report item as
 * well; any other value picks "AppBuilder" and adds only the update item. Each click sets ExitCode
 * to 0 when its command succeeds and 1 otherwise.
 */
#include "plugin/tmpClass.h"

#include "plugin/Texts.h"
#include "report/ReportCommand.h"
#include "update/UpdateCommand.h"
#include "vcl/Application.h"
#include "vcl/Forms.h"

namespace plugin {

using namespace vcl;

TtmpClass* tmpClass = nullptr;

void TtmpClass::UpdateItemClick(TObject*) { ExitCode = update::InstallFromFile(*FOpenDialog) ? 0 : 1; }

void TtmpClass::ReportItemClick(TObject*) { ExitCode = report::CreateErrorReport() ? 0 : 1; }

TMenuItem* AddMenuItem(TMenuItem* Parent, const AnsiString& Caption, TMenuHandler Handler, TtmpClass* Receiver) {
  if (!Parent) return nullptr;
  // Separators are exempt, so several "-" items may stand side by side.
  if (Caption != "-")
    if (TMenuItem* old = Parent->Find(Caption)) delete old;  // freeing takes it out of the menu
  auto* item = new TMenuItem(Parent);
  item->SetCaption(Caption);
  item->OnClick = BindMethod(Receiver, Handler);
  Parent->Add(item);
  return item;
}

void InstallMenuItems(TtmpClass* State) {
  const char* formName = State->FFlag == 0 ? "MainFrm" : "AppBuilder";
  auto* form = dynamic_cast<TForm*>(Application->FindComponent(formName));
  if (!form || !form->Menu()) return;
  TMenuItem* settings = form->Menu()->Items()->Find(SSettingsMenu);
  if (!settings) return;
  // An update item already in the menu is reused instead of a second being added.
  if (TMenuItem* existing = settings->Find(SUpdateItem)) State->FUpdateItem = existing;
  else State->FUpdateItem = AddMenuItem(settings, SUpdateItem, &TtmpClass::UpdateItemClick, State);
  if (State->FFlag == 0) State->FReportItem = AddMenuItem(settings, SReportItem, &TtmpClass::ReportItemClick, State);
}

void DoLoad(int32_t Flag) {
  // A second Load without UnLoad would leak the first state and duplicate the
  // report item; it is refused and changes nothing.
  if (tmpClass) return;
  tmpClass = new TtmpClass;
  tmpClass->FFlag = Flag;
  InstallMenuItems(tmpClass);
  tmpClass->FOpenDialog = std::make_unique<TOpenDialog>(nullptr);
  tmpClass->FOpenDialog->Filter = SPackageFilter;
  tmpClass->FOpenDialog->DefaultExt = SPackageExt;
}

void DoUnLoad() {
  if (!tmpClass) return;
  // Deleting each item takes it out of the settings menu; the pointers are nulled afterwards.
  delete tmpClass->FReportItem;
  tmpClass->FReportItem = nullptr;
  tmpClass->FOpenDialog.reset();
  delete tmpClass->FUpdateItem;
  tmpClass->FUpdateItem = nullptr;
  delete tmpClass;
  // Back to null, so a later DoLoad is accepted again.
  tmpClass = nullptr;
}

}  // namespace plugin
