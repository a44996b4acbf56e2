// Buttons as FLTK widgets: push buttons with their kind's glyph, tool
// buttons that take no focus, check boxes and radio buttons.
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Round_Button.H>

#include "vcl/Buttons.h"
#include "vcl/FltkPeer.h"
#include "vcl/StdCtrls.h"

namespace vcl {

namespace {

// A push button with the kind's glyph before its caption, both centred.
class TBitButton : public Fl_Button {
 public:
  TBitButton(TBitBtn* Button) : Fl_Button(0, 0, 1, 1), FButton(Button) {}

  void draw() override {
    draw_box(value() ? down_box() : box(), color());
    if (FButton->Default()) fl_rect(x(), y(), w(), h(), FL_BLACK);
    fl_font(labelfont(), labelsize());
    int tw = 0, th = 0;
    fl_measure(label() ? label() : "", tw, th, 0);
    const bool glyph = FButton->Kind() == TBitBtnKind::bkOK || FButton->Kind() == TBitBtnKind::bkCancel;
    const int gw = glyph ? 14 : 0;
    int left = x() + (w() - tw - gw) / 2 + (value() ? 1 : 0);
    int mid = y() + h() / 2 + (value() ? 1 : 0);
    if (glyph) {
      fl_line_style(FL_SOLID, 2);
      if (FButton->Kind() == TBitBtnKind::bkOK) {
        fl_color(active_r() ? fl_rgb_color(0, 128, 0) : kShadow);
        fl_line(left, mid, left + 3, mid + 4, left + 9, mid - 4);
      } else {
        fl_color(active_r() ? fl_rgb_color(192, 0, 0) : kShadow);
        fl_line(left + 1, mid - 4, left + 9, mid + 4);
        fl_line(left + 1, mid + 4, left + 9, mid - 4);
      }
      fl_line_style(0);
    }
    fl_color(active_r() ? labelcolor() : fl_inactive(labelcolor()));
    fl_draw(label() ? label() : "", left + gw, y(), tw, h() + (value() ? 2 : 0), FL_ALIGN_CENTER | FL_ALIGN_INSIDE);
    if (Fl::focus() == this) draw_focus();
  }

 private:
  TBitBtn* FButton;
};

class TBitBtnPeer : public TWidgetPeer<TBitButton> {
 public:
  explicit TBitBtnPeer(TBitBtn* Button) : TWidgetPeer(Button) {
    Fl_Group::current(nullptr);
    auto* button = new TBitButton(Button);
    button->callback(ClickCallback);
    Adopt(button);
  }

 private:
  void UpdateWidget() override { Label(); }
};

class TSpeedButtonPeer : public TWidgetPeer<Fl_Button> {
 public:
  explicit TSpeedButtonPeer(TSpeedButton* Button) : TWidgetPeer(Button) {
    Fl_Group::current(nullptr);
    auto* button = new Fl_Button(0, 0, 1, 1);
    button->visible_focus(0);  // a tool button: Tab passes it by, a click keeps the focus where it is
    button->callback(ClickCallback);
    Adopt(button);
  }

 private:
  void UpdateWidget() override { Label(); }
};

// Check and radio buttons: FLTK changes its own mark before the callback; the
// control's Click decides, and Update puts the control's state back.
template <class W, class C>
class TCheckPeer : public TWidgetPeer<W> {
 public:
  explicit TCheckPeer(C* Control) : TWidgetPeer<W>(Control), FCheck(Control) {
    Fl_Group::current(nullptr);
    auto* button = new W(0, 0, 1, 1);
    button->callback(ClickCallback);
    this->Adopt(button);
  }

 private:
  void UpdateWidget() override {
    this->Label();
    this->FWidget->value(FCheck->Checked() ? 1 : 0);
    this->FWidget->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
  }
  C* FCheck;
};


}  // namespace

std::unique_ptr<TControlPeer> CreateFltkButtonPeer(TControl* Control) {
  if (auto* c = dynamic_cast<TBitBtn*>(Control)) return std::make_unique<TBitBtnPeer>(c);
  if (auto* c = dynamic_cast<TSpeedButton*>(Control)) return std::make_unique<TSpeedButtonPeer>(c);
  if (auto* c = dynamic_cast<TCheckBox*>(Control)) return std::make_unique<TCheckPeer<Fl_Check_Button, TCheckBox>>(c);
  if (auto* c = dynamic_cast<TRadioButton*>(Control))
    return std::make_unique<TCheckPeer<Fl_Round_Button, TRadioButton>>(c);
  return nullptr;
}

}  // namespace vcl
