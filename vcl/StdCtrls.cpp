#include "vcl/StdCtrls.h"

namespace vcl {

TLabel::TLabel(TComponent* AOwner) : TControl(AOwner) {}

// --- TCheckBox ---

void TCheckBox::SetChecked(bool Value) {
  if (Value == FChecked) return;
  FChecked = Value;
  Changed();
  TControl::Click();
}

void TCheckBox::Click() { SetChecked(!FChecked); }

bool TCheckBox::SetOperatorValue(const AnsiString& Value) {
  if (Value != "1" && Value != "0") return false;
  SetChecked(Value == "1");
  return true;
}

// --- TRadioButton ---

void TRadioButton::SetChecked(bool Value) {
  if (Value == FChecked) return;
  FChecked = Value;
  Changed();
  if (!Value) return;
  if (TWinControl* parent = Parent())
    for (int i = 0; i < parent->ControlCount(); ++i)
      if (auto* other = dynamic_cast<TRadioButton*>(parent->Controls(i)); other && other != this)
        other->SetChecked(false);
  TControl::Click();
}

void TRadioButton::Click() {
  // A click on the selected button changes nothing, but its peer may have
  // cleared itself.
  if (FChecked) Changed();
  SetChecked(true);
}

bool TRadioButton::SetOperatorValue(const AnsiString& Value) {
  if (Value != "1" && Value != "0") return false;
  SetChecked(Value == "1");
  return true;
}

// --- TMemo ---

TMemo::TMemo(TComponent* AOwner) : TControl(AOwner) { SetColor(clWindow); }

void TMemo::TMemoStrings::Put(int Index, const AnsiString& S) {
  TStringList::Put(Index, S);
  FMemo->Changed();
}
void TMemo::TMemoStrings::Insert(int Index, const AnsiString& S) {
  TStringList::Insert(Index, S);
  FMemo->Changed();
}
void TMemo::TMemoStrings::Delete(int Index) {
  TStringList::Delete(Index);
  FMemo->Changed();
}
void TMemo::TMemoStrings::Clear() {
  TStringList::Clear();
  FMemo->Changed();
}
int TMemo::TMemoStrings::Add(const AnsiString& S) {
  int index = TStringList::Add(S);
  FMemo->Changed();
  return index;
}

bool TMemo::SetOperatorValue(const AnsiString& Value) {
  FLines.SetText(Value);
  return true;
}

bool TMemo::TypeOperatorText(const AnsiString& Value) {
  // The caret at the end stands on a new line after the last one (Text ends
  // with CR LF); every "\n" typed starts another.
  FLines.SetText(FLines.Text() + Value);
  return true;
}

// --- TEdit ---

TEdit::TEdit(TComponent* AOwner) : TControl(AOwner) { SetColor(clWindow); }

bool TEdit::SetOperatorValue(const AnsiString& Value) {
  SetText(Value);
  return true;
}

bool TEdit::TypeOperatorText(const AnsiString& Value) {
  SetText(Text() + Value);
  return true;
}

}  // namespace vcl
