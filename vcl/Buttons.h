#pragma once
// Push buttons: TBitBtn (a button with a kind that brings its glyph, modal
// result and default or cancel role) and TSpeedButton (a tool button that
// never takes the focus).
#include "vcl/Controls.h"
#include "vcl/Forms.h"

namespace vcl {

enum class TBitBtnKind { bkCustom, bkOK, bkCancel, bkHelp, bkYes, bkNo, bkClose, bkAbort, bkRetry, bkIgnore, bkAll };

class VCL_API TBitBtn : public TControl {
 public:
  using TControl::TControl;
  TBitBtnKind Kind() const { return FKind; }
  // A kind other than bkCustom sets Default, Cancel and ModalResult to the
  // kind's, and the kind's caption when the button has none yet.
  void SetKind(TBitBtnKind Value);
  TModalResult ModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult Value) { FModalResult = Value; }
  bool Default() const { return FDefault; }
  void SetDefault(bool Value) { FDefault = Value; Changed(); }
  bool Cancel() const { return FCancel; }
  void SetCancel(bool Value) { FCancel = Value; }

  // Sets the form's modal result (when the button has one), then runs OnClick.
  void Click() override;
  bool IsDefaultButton() const override { return FDefault; }
  bool IsCancelButton() const override { return FCancel; }
  bool TakesFocus() const override { return true; }
  TWidgetKind WidgetKind() const override { return TWidgetKind::wkButton; }

 private:
  TBitBtnKind FKind = TBitBtnKind::bkCustom;
  TModalResult FModalResult = mrNone;
  bool FDefault = false;
  bool FCancel = false;
};

class VCL_API TSpeedButton : public TControl {
 public:
  using TControl::TControl;
  TWidgetKind WidgetKind() const override { return TWidgetKind::wkSpeedButton; }
};

}  // namespace vcl
