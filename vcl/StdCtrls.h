#pragma once
// The standard controls: label, check box, radio button, group box, memo and
// single-line edit. Plain objects like every control; the back end's peer
// shows them and reports the operator's input back through the setters.
#include "rtl/StringList.h"
#include "vcl/Controls.h"

namespace vcl {

enum class TAlignment { taLeftJustify, taRightJustify, taCenter };

// Text on the form. The size comes from the form description (where it was
// measured for the text); AutoSize only lets the text run past the box.
class VCL_API TLabel : public TControl {
 public:
  explicit TLabel(TComponent* AOwner);
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value) { FAlignment = Value; Changed(); }
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool Value) { FAutoSize = Value; Changed(); }
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool Value) { FWordWrap = Value; Changed(); }
  TWidgetKind WidgetKind() const override { return TWidgetKind::wkLabel; }

 private:
  TAlignment FAlignment = TAlignment::taLeftJustify;
  bool FAutoSize = true;
  bool FWordWrap = false;
};

// A check box: a click toggles Checked and runs OnClick; so does setting
// Checked to a new value.
class VCL_API TCheckBox : public TControl {
 public:
  using TControl::TControl;
  bool Checked() const { return FChecked; }
  void SetChecked(bool Value);
  void Click() override;
  bool SetOperatorValue(const AnsiString& Value) override;  // "1" ticks, "0" clears
  bool TakesFocus() const override { return true; }
  TWidgetKind WidgetKind() const override { return TWidgetKind::wkCheckBox; }

 private:
  bool FChecked = false;
};

// A radio button: selecting it clears the other radio buttons of its parent;
// becoming selected runs OnClick.
class VCL_API TRadioButton : public TControl {
 public:
  using TControl::TControl;
  bool Checked() const { return FChecked; }
  void SetChecked(bool Value);
  void Click() override;                                     // selects it
  bool SetOperatorValue(const AnsiString& Value) override;  // "1" selects, "0" clears
  bool TakesFocus() const override { return true; }
  TWidgetKind WidgetKind() const override { return TWidgetKind::wkRadioButton; }

 private:
  bool FChecked = false;
};

// A framed container with its caption on the frame.
class VCL_API TGroupBox : public TWinControl {
 public:
  using TWinControl::TWinControl;
  TWidgetKind WidgetKind() const override { return TWidgetKind::wkGroupBox; }
};

enum class TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

// A multi-line edit. Lines is the text; every change reaches the peer.
class VCL_API TMemo : public TControl {
 public:
  explicit TMemo(TComponent* AOwner);
  TStrings& Lines() { return FLines; }
  const TStrings& Lines() const { return FLines; }
  TScrollStyle ScrollBars() const { return FScrollBars; }
  void SetScrollBars(TScrollStyle Value) { FScrollBars = Value; Changed(); }
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool Value) { FWordWrap = Value; Changed(); }
  bool SetOperatorValue(const AnsiString& Value) override;  // lines separated by "\n"
  bool TypeOperatorText(const AnsiString& Value) override;
  bool TakesFocus() const override { return true; }
  TWidgetKind WidgetKind() const override { return TWidgetKind::wkMemo; }

 private:
  class TMemoStrings : public TStringList {
   public:
    explicit TMemoStrings(TMemo* Memo) : FMemo(Memo) {}
    void Put(int Index, const AnsiString& S) override;
    void Insert(int Index, const AnsiString& S) override;
    void Delete(int Index) override;
    void Clear() override;
    int Add(const AnsiString& S) override;

   private:
    TMemo* FMemo;
  };
  TMemoStrings FLines{this};
  TScrollStyle FScrollBars = TScrollStyle::ssNone;
  bool FWordWrap = true;
};

// A single-line edit; Text is its content.
class VCL_API TEdit : public TControl {
 public:
  explicit TEdit(TComponent* AOwner);
  bool SetOperatorValue(const AnsiString& Value) override;
  bool TypeOperatorText(const AnsiString& Value) override;
  bool TakesFocus() const override { return true; }
  TWidgetKind WidgetKind() const override { return TWidgetKind::wkEdit; }
};

}  // namespace vcl
