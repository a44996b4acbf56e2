// The standard controls as FLTK widgets: labels, group boxes, bevels, memos,
// edits and gauges (buttons in FltkButtons.cpp). Each peer keeps its widget in
// line with the control and hands the operator's input back: an edit's or a
// memo's new text goes into its Text or Lines.
#include <FL/Fl_Box.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Editor.H>

#include <string>

#include "platform/CodePages.h"
#include "vcl/ExtCtrls.h"
#include "vcl/FltkPeer.h"
#include "vcl/Gauges.h"
#include "vcl/StdCtrls.h"

namespace vcl {

namespace {

// --- label ---

// Lines are set as the forms were designed: 13 pixels apart for an 11-pixel
// font (Tahoma 8 pt), in proportion for others, whatever the stand-in font's
// own leading. Wrapped text keeps FLTK's own layout.
class TLabelBox : public Fl_Box {
 public:
  // The widget has no box, so the parent paints the background behind the text;
  // TWidgetPeer::Update redraws the parent for this reason.
  TLabelBox() : Fl_Box(0, 0, 1, 1) { box(FL_NO_BOX); }

  // The caption as it is drawn (UTF-8, lines split at "\n").
  std::string Text;

  // Wrapped captions are drawn by Fl_Box from label(). Any other caption is drawn from Text, one
  // line at a time, at a fixed line pitch.
  void draw() override {
    if (align() & FL_ALIGN_WRAP) return Fl_Box::draw();
    fl_font(labelfont(), labelsize());
    // Rounds labelsize * 13 / 11 to the nearest pixel. A size of 11 gives (143 + 5) / 11 = 13, and
    // a size of 16 gives (208 + 5) / 11 = 19.
    const int lineHeight = (labelsize() * 13 + 5) / 11;
    fl_color(active_r() ? labelcolor() : fl_inactive(labelcolor()));
    // Clipping is set only when AutoSize is off, so a caption that is too long is cut at the
    // control's box.
    if (align() & FL_ALIGN_CLIP) fl_push_clip(x(), y(), w(), h());
    // Neither bit set means centred, which is what taCenter produces.
    const Fl_Align horizontal = align() & (FL_ALIGN_LEFT | FL_ALIGN_RIGHT);
    size_t start = 0;
    // `start <= size` draws a line even for empty text, and draws an empty last line after a
    // trailing '\n'. For "ab\ncd" (size 5) the first line ends at 2 and start becomes 3. The
    // second line ends at 5 and start becomes 6, which ends the loop.
    for (int i = 0; start <= Text.size(); ++i) {
      size_t end = Text.find('\n', start);
      if (end == std::string::npos) end = Text.size();
      // Drawn as plain text: no '@' symbols, no '&' hot keys.
      const char* line = Text.c_str() + start;
      const int n = static_cast<int>(end - start);
      const int tw = static_cast<int>(fl_width(line, n));
      // Each line is placed on its own: flush left, flush right at x + w - tw, or centred in the
      // box.
      const int left = horizontal == FL_ALIGN_LEFT ? x() : horizontal == FL_ALIGN_RIGHT ? x() + w() - tw : x() + (w() - tw) / 2;
      // Row i starts at y + i * lineHeight, and its baseline sits at the bottom of that row,
      // raised by the font's descent.
      fl_draw(line, n, left, y() + i * lineHeight + lineHeight - fl_descent());
      start = end + 1;
    }
    // Matches the push above: the test is the same and align() does not change while drawing.
    if (align() & FL_ALIGN_CLIP) fl_pop_clip();
  }
};

class TLabelPeer : public TWidgetPeer<TLabelBox> {
 public:
  explicit TLabelPeer(TLabel* Label) : TWidgetPeer(Label), FLabel(Label) {
    Fl_Group::current(nullptr);
    Adopt(new TLabelBox);
  }

 private:
  // Label() sets the FLTK label used when wrapping, with '@' and '&' doubled so they show as
  // written. Text keeps the plain caption, and dropping '\r' lets CRLF captions split at '\n'.
  void UpdateWidget() override {
    Label();
    FWidget->Text.clear();
    for (char c : win::AnsiToUtf8(FLabel->Caption()))
      if (c != '\r') FWidget->Text += c;
    Fl_Align align = FL_ALIGN_INSIDE | FL_ALIGN_TOP;
    if (FLabel->Alignment() == TAlignment::taLeftJustify) align |= FL_ALIGN_LEFT;
    if (FLabel->Alignment() == TAlignment::taRightJustify) align |= FL_ALIGN_RIGHT;
    if (FLabel->WordWrap()) align |= FL_ALIGN_WRAP;
    // FL_ALIGN_TOP is always set, so the text starts at the top; clipping depends only on
    // AutoSize.
    if (!FLabel->AutoSize()) align |= FL_ALIGN_CLIP;
    FWidget->align(align);
  }
  TLabel* FLabel;
};

// --- group box and bevel ---

// A sunken frame with the caption on its top line.
class TGroupFrame : public Fl_Group {
 public:
  // Constructing a group makes it current. end() closes it at once so later widgets are not added
  // to it implicitly; the peers add children explicitly.
  TGroupFrame() : Fl_Group(0, 0, 1, 1) {
    end();
    box(FL_FLAT_BOX);
    resizable(nullptr);  // the controls inside keep their places; anchors move them
  }

  void draw() override {
    fl_push_clip(x(), y(), w(), h());
    fl_color(color());
    fl_rectf(x(), y(), w(), h());
    fl_font(labelfont(), labelsize());
    // The frame line runs through the middle of the caption; with labelsize 11 it is 5 pixels
    // below the top.
    const int top = y() + labelsize() / 2;
    fl_color(kShadow);
    // Shadow then highlight, one pixel apart, gives the etched line.
    fl_rect(x(), top, w() - 1, h() - (top - y()) - 1);
    fl_color(kHighlight);
    fl_rect(x() + 1, top + 1, w() - 1, h() - (top - y()) - 1);
    if (label() && *label()) {
      int tw = 0, th = 0;
      fl_measure(label(), tw, th, 0);
      fl_color(color());
      // Clears the frame line behind the caption, from x + 6 to 2 pixels past the text, which is
      // drawn from x + 8.
      fl_rectf(x() + 6, y(), tw + 4, labelsize() + 2);
      fl_color(active_r() ? labelcolor() : fl_inactive(labelcolor()));
      fl_draw(label(), x() + 8, y() + labelsize() - fl_descent() + 1);
    }
    // draw() is overridden entirely, so the children have to be drawn here.
    for (int i = 0; i < children(); ++i) draw_child(*child(i));
    fl_pop_clip();
  }
};

class TGroupBoxPeer : public TWidgetPeer<TGroupFrame> {
 public:
  explicit TGroupBoxPeer(TGroupBox* Box) : TWidgetPeer(Box) {
    Fl_Group::current(nullptr);
    auto* frame = new TGroupFrame;
    frame->align(FL_ALIGN_TOP_LEFT | FL_ALIGN_INSIDE);
    Adopt(frame);
  }
  // Child peers add their widgets to this frame through Adopt.
  Fl_Group* Group() const override { return FWidget; }

 private:
  void UpdateWidget() override {
    FWidget->copy_label(FltkLabel(FControl->Caption(), true).c_str());
    // Controls inside follow a move of the box.
    auto* box = static_cast<TWinControl*>(FControl);
    for (int i = 0; i < box->ControlCount(); ++i)
      if (auto* peer = box->Controls(i)->Peer()) peer->Update();
  }
};

class TBevelWidget : public Fl_Widget {
 public:
  explicit TBevelWidget(TBevel* Bevel) : Fl_Widget(0, 0, 1, 1), FBevel(Bevel) {}

  void draw() override {
    const bool lowered = FBevel->Style() == TBevelStyle::bsLowered;
    // Lowered puts the shadow on the outer, top-left line and the highlight on the inner line;
    // raised swaps them.
    const Fl_Color first = lowered ? kShadow : kHighlight, second = lowered ? kHighlight : kShadow;
    // r and b are the last pixel columns and rows inside the widget, inclusive.
    const int l = x(), t = y(), r = x() + w() - 1, b = y() + h() - 1;
    auto line = [](Fl_Color c, int x1, int y1, int x2, int y2) {
      fl_color(c);
      fl_line(x1, y1, x2, y2);
    };
    switch (FBevel->Shape()) {
      case TBevelShape::bsTopLine: line(first, l, t, r, t); line(second, l, t + 1, r, t + 1); break;
      case TBevelShape::bsBottomLine: line(first, l, b - 1, r, b - 1); line(second, l, b, r, b); break;
      case TBevelShape::bsLeftLine: line(first, l, t, l, b); line(second, l + 1, t, l + 1, b); break;
      case TBevelShape::bsRightLine: line(first, r - 1, t, r - 1, b); line(second, r, t, r, b); break;
      // Box and frame draw the same two rectangles, one pixel apart.
      case TBevelShape::bsBox:
      case TBevelShape::bsFrame:
        fl_color(first);
        fl_rect(l, t, w() - 1, h() - 1);
        fl_color(second);
        fl_rect(l + 1, t + 1, w() - 1, h() - 1);
        break;
      // A spacer draws nothing.
      case TBevelShape::bsSpacer: break;
    }
  }

 private:
  TBevel* FBevel;
};

class TBevelPeer : public TWidgetPeer<TBevelWidget> {
 public:
  explicit TBevelPeer(TBevel* Bevel) : TWidgetPeer(Bevel) {
    Fl_Group::current(nullptr);
    Adopt(new TBevelWidget(Bevel));
  }
};

// --- memo and edit ---

class TMemoPeer : public TWidgetPeer<Fl_Text_Editor> {
 public:
  explicit TMemoPeer(TMemo* Memo) : TWidgetPeer(Memo), FMemo(Memo) {
    Fl_Group::current(nullptr);
    // The buffer belongs to this peer, not to the editor, and is deleted in the destructor.
    FBuffer = new Fl_Text_Buffer;
    auto* editor = new Fl_Text_Editor(0, 0, 1, 1);
    editor->buffer(FBuffer);
    editor->box(FL_DOWN_BOX);
    // Registered before Adopt. Adopt's first Update fills the buffer with FUpdating set, so
    // Modified ignores that fill.
    FBuffer->add_modify_callback(Modified, this);
    Adopt(editor);
  }

  // The callback is removed first, so detaching and deleting the buffer cannot call Modified. The
  // buffer is detached before the base destructor deletes the editor, so the editor never holds a
  // deleted buffer.
  ~TMemoPeer() override {
    FBuffer->remove_modify_callback(Modified, this);
    FWidget->buffer(nullptr);
    delete FBuffer;
  }

 private:
  void UpdateWidget() override {
    FWidget->textfont(FltkFont(FMemo->Font()));
    FWidget->textsize(std::abs(FMemo->Font().Height()));
    FWidget->textcolor(FltkColor(FMemo->Font().Color()));
    FWidget->wrap_mode(FMemo->WordWrap() ? Fl_Text_Display::WRAP_AT_BOUNDS : Fl_Text_Display::WRAP_NONE, 0);
    // While the operator's typing goes into the lines, the buffer leads.
    if (FUpdating) return;
    // Lines are joined with '\n' and no trailing newline: "a" and "b" give "a\nb".
    std::string text;
    for (int i = 0; i < FMemo->Lines().Count(); ++i) {
      if (i) text += '\n';
      text += win::AnsiToUtf8(FMemo->Lines()[i]);
    }
    // text() returns a malloc'd copy, which must be released with free.
    char* current = FBuffer->text();
    bool same = text == current;
    free(current);
    // When the text is unchanged, the buffer is not replaced on each Update.
    if (same) return;
    // Guards the change so Modified does not write it back into the lines.
    FUpdating = true;
    FBuffer->text(text.c_str());
    FUpdating = false;
  }

  // The operator typed: the lines follow the buffer.
  static void Modified(int, int, int, int, const char*, void* Data) {
    auto* peer = static_cast<TMemoPeer*>(Data);
    if (peer->FUpdating) return;
    char* text = peer->FBuffer->text();
    peer->FUpdating = true;
    peer->FMemo->Lines().SetText(win::Utf8ToAnsi(text));
    peer->FUpdating = false;
    free(text);
  }

  TMemo* FMemo;
  Fl_Text_Buffer* FBuffer;
  bool FUpdating = false;
};

class TEditPeer : public TWidgetPeer<Fl_Input> {
 public:
  explicit TEditPeer(TEdit* Edit) : TWidgetPeer(Edit) {
    Fl_Group::current(nullptr);
    auto* input = new Fl_Input(0, 0, 1, 1);
    // FL_WHEN_CHANGED calls the callback on every keystroke, not only on Enter.
    input->when(FL_WHEN_CHANGED);
    input->callback([](Fl_Widget* w, void*) {
      auto* input = static_cast<Fl_Input*>(w);
      // user_data is the control, set in Adopt; the input's UTF-8 text is converted back before
      // SetText.
      static_cast<TControl*>(w->user_data())->SetText(win::Utf8ToAnsi(input->value()));
    });
    Adopt(input);
  }

 private:
  void UpdateWidget() override {
    FWidget->textfont(FltkFont(FControl->Font()));
    FWidget->textsize(std::abs(FControl->Font().Height()));
    FWidget->textcolor(FltkColor(FControl->Font().Color()));
    std::string text = win::AnsiToUtf8(FControl->Text());
    // Writing the value only when it differs keeps an Update caused by the operator's own typing
    // from resetting the input.
    if (text != FWidget->value()) FWidget->value(text.c_str());
  }
};

// --- gauge ---

// The bar in the fore colour over the back colour, the percentage across it
// in the opposite colour where the bar lies under it.
class TGaugeWidget : public Fl_Widget {
 public:
  explicit TGaugeWidget(TGauge* Gauge) : Fl_Widget(0, 0, 1, 1), FGauge(Gauge) {}

  void draw() override {
    draw_box(FL_DOWN_BOX, FltkColor(FGauge->BackColor()));
    // The bar lies inside the down box, inset by 2 pixels on each side.
    const int ix = x() + 2, iy = y() + 2, iw = w() - 4, ih = h() - 4;
    // Integer division truncates: a 196-pixel interior at 37% gives 7252 / 100 = 72 pixels.
    const int filled = iw * FGauge->PercentDone() / 100;
    const Fl_Color fore = FltkColor(FGauge->ForeColor()), back = FltkColor(FGauge->BackColor());
    fl_color(fore);
    fl_rectf(ix, iy, filled, ih);
    const std::string text = std::to_string(FGauge->PercentDone()) + "%";
    fl_font(labelfont(), labelsize());
    // The percentage is drawn twice, clipped to the bar and then to the rest, so its colour
    // switches exactly at the bar's edge.
    fl_push_clip(ix, iy, filled, ih);
    fl_color(back);
    fl_draw(text.c_str(), ix, iy, iw, ih, FL_ALIGN_CENTER);
    fl_pop_clip();
    fl_push_clip(ix + filled, iy, iw - filled, ih);
    fl_color(fore);
    fl_draw(text.c_str(), ix, iy, iw, ih, FL_ALIGN_CENTER);
    fl_pop_clip();
  }

 private:
  TGauge* FGauge;
};

class TGaugePeer : public TWidgetPeer<TGaugeWidget> {
 public:
  explicit TGaugePeer(TGauge* Gauge) : TWidgetPeer(Gauge) {
    Fl_Group::current(nullptr);
    Adopt(new TGaugeWidget(Gauge));
  }
};


}  // namespace

// The first cast that succeeds picks the peer. Kinds not handled here go to the button factory,
// which returns null for any other kind.
std::unique_ptr<TControlPeer> CreateFltkStandardPeer(TControl* Control) {
  if (auto* c = dynamic_cast<TLabel*>(Control)) return std::make_unique<TLabelPeer>(c);
  if (auto* c = dynamic_cast<TGroupBox*>(Control)) return std::make_unique<TGroupBoxPeer>(c);
  if (auto* c = dynamic_cast<TBevel*>(Control)) return std::make_unique<TBevelPeer>(c);
  if (auto* c = dynamic_cast<TMemo*>(Control)) return std::make_unique<TMemoPeer>(c);
  if (auto* c = dynamic_cast<TEdit*>(Control)) return std::make_unique<TEditPeer>(c);
  if (auto* c = dynamic_cast<TGauge*>(Control)) return std::make_unique<TGaugePeer>(c);
  return CreateFltkButtonPeer(Control);
}

}  // namespace vcl
