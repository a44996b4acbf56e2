/*
 * Gives TBitBtn its kind-driven defaults and its click behaviour: SetKind looks the kind up in a
 * fixed table, and Click hands the button's modal result to its form before the user's handler
 * runs.
 */
#include "vcl/Buttons.h"

namespace vcl {

void TBitBtn::SetKind(TBitBtnKind Value) {
  FKind = Value;
  if (Value == TBitBtnKind::bkCustom) return;
  static const struct {
    TBitBtnKind Kind;
    const char* Caption;
    TModalResult Result;
  } kinds[] = {
      {TBitBtnKind::bkOK, "OK", mrOk},          {TBitBtnKind::bkCancel, "Cancel", mrCancel},
      {TBitBtnKind::bkHelp, "&Help", mrNone},   {TBitBtnKind::bkYes, "&Yes", mrYes},
      {TBitBtnKind::bkNo, "&No", mrNo},         {TBitBtnKind::bkClose, "&Close", mrNone},
      {TBitBtnKind::bkAbort, "Abort", mrAbort}, {TBitBtnKind::bkRetry, "&Retry", mrRetry},
      {TBitBtnKind::bkIgnore, "&Ignore", mrIgnore}, {TBitBtnKind::bkAll, "&All", 8},
  };
  for (const auto& k : kinds) {
    if (k.Kind != Value) continue;
    // Only OK and Yes become default and only Cancel and No become cancel; every other kind clears
    // both flags.
    FDefault = Value == TBitBtnKind::bkOK || Value == TBitBtnKind::bkYes;
    FCancel = Value == TBitBtnKind::bkCancel || Value == TBitBtnKind::bkNo;
    FModalResult = k.Result;
    if (Caption().empty()) SetCaption(k.Caption);
  }
  Changed();
}

void TBitBtn::Click() {
  // OnClick runs afterwards, so it can still change the modal result the form received.
  if (FModalResult != mrNone)
    if (TForm* form = ParentForm()) form->SetModalResult(FModalResult);
  TControl::Click();
}

}  // namespace vcl
