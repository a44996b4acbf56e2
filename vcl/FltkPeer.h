#pragma once
// Internal to the FLTK back end: what every standard control's peer shares.
#include <FL/Fl.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Widget.H>
#include <FL/fl_draw.H>

#include <cstdlib>
#include <memory>

#include "vcl/Fltk.h"

namespace vcl {

// Shadow and highlight of a sunken line, as the classic theme draws them.
inline const Fl_Color kShadow = fl_rgb_color(160, 160, 160);
inline const Fl_Color kHighlight = FL_WHITE;

// What every control peer does: sits in its parent's group at the control's
// place, shows its caption in the control's font, follows Visible and Enabled.
template <class W>
class TWidgetPeer : public TFltkPeer {
 public:
  explicit TWidgetPeer(TControl* Control) : FControl(Control) {}

  ~TWidgetPeer() override {
    if (FWidget->parent()) FWidget->parent()->remove(FWidget);
    delete FWidget;
  }

  Fl_Widget* Widget() const override { return FWidget; }

  void Update() override {
    int x = FControl->Left(), y = FControl->Top();
    if (auto* parent = ParentPeer()) {
      x += parent->ClientX();
      y += parent->ClientY();
    }
    FWidget->resize(x, y, FControl->Width(), FControl->Height());
    const TFont& font = FControl->Font();
    FWidget->labelfont(FltkFont(font));
    FWidget->labelsize(std::abs(font.Height()));
    FWidget->labelcolor(FltkColor(font.Color()));
    FWidget->color(FltkColor(FControl->Color()));
    if (FControl->Visible()) FWidget->show();
    else FWidget->hide();
    if (FControl->Enabled()) FWidget->activate();
    else FWidget->deactivate();
    UpdateWidget();
    // The parent paints the background behind widgets without a box of their own.
    if (FWidget->parent()) FWidget->parent()->redraw();
    else FWidget->redraw();
  }

 protected:
  // Takes the widget, puts it into the parent's group and brings it in line.
  void Adopt(W* Widget) {
    FWidget = Widget;
    FWidget->user_data(FControl);
    if (auto* parent = ParentPeer())
      if (parent->Group()) parent->Group()->add(FWidget);
    Update();
  }
  virtual void UpdateWidget() {}
  void Label() { FWidget->copy_label(FltkLabel(FControl->Caption(), true).c_str()); }

  TFltkPeer* ParentPeer() const {
    return dynamic_cast<TFltkPeer*>(FControl->Parent() ? FControl->Parent()->Peer() : nullptr);
  }

  TControl* FControl;
  W* FWidget = nullptr;
};

// Widgets report a click by running the control's Click.
inline void ClickCallback(Fl_Widget* Widget, void*) {
  if (auto* control = static_cast<TControl*>(Widget->user_data())) control->Click();
}


// The peer of a bit button, speed button, check box or radio button; null for
// other kinds.
std::unique_ptr<TControlPeer> CreateFltkButtonPeer(TControl* Control);

}  // namespace vcl
