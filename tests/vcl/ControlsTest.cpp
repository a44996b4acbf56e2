// The standard controls without a display: what the operator and the
// handlers see of them, and the form description reader.
#include <gtest/gtest.h>

#include <memory>

#include "platform/CodePages.h"
#include "vcl/Application.h"
#include "vcl/Buttons.h"
#include "vcl/Dialogs.h"
#include "vcl/ExtCtrls.h"
#include "vcl/FormReader.h"
#include "vcl/Forms.h"
#include "vcl/Gauges.h"
#include "vcl/Operator.h"
#include "vcl/StdCtrls.h"

using namespace vcl;

namespace {

// Turns a code-page AnsiString into UTF-8 so results can be compared with the UTF-8 literals in
// this source.
std::string U(const AnsiString& a) { return win::AnsiToUtf8(a); }

// Checking a radio button clears only the siblings that share its parent, and OnClick fires only
// when the button goes from unchecked to checked: the clicks at 219 and 225 count, the one at 226
// does not.
TEST(Controls, RadioButtonsAreExclusiveWithinTheirParentOnly) {
  TForm form(nullptr);
  auto* group = new TGroupBox(&form);
  group->SetParent(&form);
  auto* a = new TRadioButton(&form);
  auto* b = new TRadioButton(&form);
  auto* outside = new TRadioButton(&form);
  a->SetParent(group);
  b->SetParent(group);
  outside->SetParent(&form);
  int clicks = 0;
  a->OnClick = [&](TObject*) { ++clicks; };
  // Checked first so the test can show later that selections inside the group leave it alone.
  outside->SetChecked(true);
  a->Click();
  EXPECT_TRUE(a->Checked());
  // An operator value of "1" selects b the same way a click would, so a is cleared through the
  // same exclusivity rule.
  b->SetOperatorValue("1");
  EXPECT_FALSE(a->Checked());
  EXPECT_TRUE(b->Checked());
  EXPECT_TRUE(outside->Checked());  // another parent: untouched
  a->Click();
  a->Click();  // already selected: no second OnClick
  EXPECT_EQ(clicks, 2);
  EXPECT_FALSE(b->Checked());
}

// Click toggles the box and fires OnClick. SetOperatorValue accepts only "1" or "0". A value equal
// to the current state returns true without a click, and an unknown value such as "yes" returns
// false and leaves the box as it was. That leaves two clicks in total.
TEST(Controls, CheckBoxTogglesAndTakesOperatorValues) {
  TCheckBox box(nullptr);
  int clicks = 0;
  box.OnClick = [&](TObject*) { ++clicks; };
  box.Click();
  EXPECT_TRUE(box.Checked());
  EXPECT_TRUE(box.SetOperatorValue("1"));  // no change, no click
  EXPECT_TRUE(box.SetOperatorValue("0"));
  EXPECT_FALSE(box.Checked());
  EXPECT_FALSE(box.SetOperatorValue("yes"));
  EXPECT_EQ(clicks, 2);
}

// Progress is clamped to the range 0..MaxValue, and PercentDone is a whole number. For example,
// 601 of 1000 shows 60, 3 shows 0, and both 1001 and 5000 stay at 1000, which is 100.
TEST(Controls, GaugeKeepsProgressWithinItsRange) {
  TGauge g(nullptr);
  g.SetMaxValue(1000);
  struct Case { int set, shown, percent; } cases[] = {
      {1, 1, 0}, {3, 3, 0}, {601, 601, 60}, {1001, 1000, 100}, {5000, 1000, 100}, {-4, 0, 0}};
  for (const Case& c : cases) {
    g.SetProgress(c.set);
    EXPECT_EQ(g.Progress(), c.shown) << c.set;
    EXPECT_EQ(g.PercentDone(), c.percent) << c.set;
  }
}

// TypeOperatorText adds its lines after the existing ones, while SetOperatorValue replaces all
// lines. Text ends every line with CRLF, including the last. On an edit, typing appends to the
// current text.
TEST(Controls, MemoAndEditTakeTypedText) {
  TMemo memo(nullptr);
  memo.Lines().Add("a:");
  memo.Lines().Add(" ");
  memo.TypeOperatorText("one\ntwo");
  EXPECT_EQ(memo.Lines().Text(), "a:\r\n \r\none\r\ntwo\r\n");
  memo.SetOperatorValue("x\ny");
  EXPECT_EQ(memo.Lines().Count(), 2);
  TEdit edit(nullptr);
  edit.SetOperatorValue("C:\\x");
  edit.TypeOperatorText("\\y.png");
  EXPECT_EQ(edit.Text(), "C:\\x\\y.png");
}

// The client area is 300 by 500 and every label starts at (10, 400) with size 50 by 20. The form
// then loses 100 in height and gains 20 in width. The bottom and right anchors move by those
// amounts (top 400-100=300, left 10+20=30). When both opposite anchors are set, the size changes
// instead (width 50+20=70, height 20-100 clamped to 0).
TEST(Controls, AnchoredControlsFollowTheClientArea) {
  TForm form(nullptr);
  form.SetClientWidth(300);
  form.SetClientHeight(500);
  auto make = [&](TAnchors anchors) {
    auto* c = new TLabel(&form);
    c->SetParent(&form);
    c->SetBounds(10, 400, 50, 20);
    c->SetAnchors(anchors);
    return c;
  };
  TLabel* fixed = make(akLeft | akTop);
  TLabel* corner = make(akRight | akBottom);
  TLabel* stretched = make(akLeft | akTop | akRight | akBottom);
  // The outer size changes here, and the client area follows by the same difference.
  form.SetHeight(form.Height() - 100);
  form.SetWidth(form.Width() + 20);
  EXPECT_EQ(fixed->Top(), 400);
  EXPECT_EQ(corner->Top(), 300);
  EXPECT_EQ(corner->Left(), 30);
  EXPECT_EQ(stretched->Height(), 0);  // cannot shrink below nothing
  EXPECT_EQ(stretched->Width(), 70);
}

// A kind gives a default caption only when the button has none. bkOK makes the button the default,
// answering Return, and bkCancel makes it the cancel button, answering Escape. A speed button
// never takes focus.
TEST(Controls, BitBtnKindGivesRoleAndModalResult) {
  TForm form(nullptr);
  auto* ok = new TBitBtn(&form);
  ok->SetParent(&form);
  ok->SetCaption("Go");
  ok->SetKind(TBitBtnKind::bkOK);
  auto* cancel = new TBitBtn(&form);
  cancel->SetParent(&form);
  cancel->SetKind(TBitBtnKind::bkCancel);
  EXPECT_EQ(ok->Caption(), "Go");  // a caption of its own stays
  EXPECT_EQ(cancel->Caption(), "Cancel");
  EXPECT_TRUE(ok->IsDefaultButton());
  EXPECT_TRUE(cancel->IsCancelButton());
  bool ran = false;
  ok->OnClick = [&](TObject*) { ran = form.ModalResult() == mrOk; };  // set before the handler runs
  EXPECT_TRUE(form.DialogKey(VK_RETURN));
  EXPECT_TRUE(ran);
  EXPECT_TRUE(form.DialogKey(VK_ESCAPE));
  EXPECT_EQ(form.ModalResult(), mrCancel);
  TSpeedButton speed(nullptr);
  EXPECT_FALSE(speed.TakesFocus());
}

// The form text uses quoted strings with doubled apostrophes, #13#10 character codes and '+'
// continuation lines. Nested objects become children of the enclosing control, and TabOrder is
// given out of declaration order.
const char kForm[] =
    "object Dlg: TForm\n"
    "  BorderStyle = bsToolWindow\n"
    "  Caption = 'Окно'#13#10'двух ' +\n"
    "    'строк'\n"
    "  ClientHeight = 200\n"
    "  ClientWidth = 100\n"
    "  Font.Height = -11\n"
    "  object Box: TGroupBox\n"
    "    Left = 4\n"
    "    Top = 5\n"
    "    TabOrder = 1\n"
    "    object Second: TCheckBox\n"
    "      TabOrder = 1\n"
    "    end\n"
    "    object First: TCheckBox\n"
    "      Caption = 'It''s'\n"
    "      TabOrder = 0\n"
    "      OnClick = Clicked\n"
    "    end\n"
    "  end\n"
    "  object Memo: TMemo\n"
    "    Lines.Strings = (\n"
    "      'a'\n"
    "      ' ')\n"
    "    TabOrder = 0\n"
    "  end\n"
    "  object Note: TLabel\n"
    "    Font.Color = clBlue\n"
    "    Font.Style = [fsBold, fsItalic]\n"
    "  end\n"
    "  object Tick: TTimer\n"
    "    Interval = 250\n"
    "    Left = 8\n"
    "  end\n"
    "end\n";

// The resolver maps each event name in the text to a handler. An empty TNotifyEvent means the name
// is unknown.
TEST(FormReader, ReadsPropertiesChildrenListsAndEvents) {
  TForm form(nullptr);
  int clicks = 0;
  ReadForm(&form, kForm, [&](const AnsiString& name) {
    return name == "Clicked" ? TNotifyEvent([&](TObject*) { ++clicks; }) : TNotifyEvent();
  });
  EXPECT_EQ(form.Name(), "Dlg");
  EXPECT_EQ(U(form.Caption()), "Окно\r\nдвух строк");
  EXPECT_EQ(form.ClientWidth(), 100);
  EXPECT_EQ(form.ClientHeight(), 200);
  auto* first = dynamic_cast<TCheckBox*>(form.FindComponent("First"));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Parent(), form.FindComponent("Box"));
  EXPECT_EQ(first->Caption(), "It's");
  first->Click();
  EXPECT_EQ(clicks, 1);
  auto* memo = dynamic_cast<TMemo*>(form.FindComponent("Memo"));
  ASSERT_NE(memo, nullptr);
  EXPECT_EQ(memo->Lines().Text(), "a\r\n \r\n");
  auto* note = dynamic_cast<TLabel*>(form.FindComponent("Note"));
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->Font().Color(), clBlue);
  EXPECT_EQ(note->Font().Style(), unsigned(fsBold | fsItalic));
  // Note sets only Color and Style, so its height comes from the form's Font.Height.
  EXPECT_EQ(note->Font().Height(), -11);  // the rest from its parent
  auto* timer = dynamic_cast<TTimer*>(form.FindComponent("Tick"));
  ASSERT_NE(timer, nullptr);
  EXPECT_EQ(timer->Interval(), 250u);

  // Tab visits the memo (0), then the box (1) with its boxes in their order.
  std::vector<TControl*> order;
  // Only focusable controls are listed: the group box contributes its children but not itself.
  form.GetTabOrderList(order);
  std::vector<AnsiString> names;
  for (TControl* c : order) names.push_back(c->Name());
  EXPECT_EQ(names, (std::vector<AnsiString>{"Memo", "First", "Second"}));
}

// Each error names the line where the bad property, class, value or string begins. A missing "end"
// is reported at the end of the text instead, so it has no line number.
TEST(FormReader, MistakesNameTheirLine) {
  struct Case { const char* text; const char* message; } cases[] = {
      {"object F: TForm\n  Colour = clRed\nend\n", "line 2: TForm has no property Colour"},
      {"object F: TForm\n  object X: TWidget\n  end\nend\n", "line 2: unknown class TWidget"},
      {"object F: TForm\n  Visible = Maybe\nend\n", "line 2: bad value for Visible"},
      {"object F: TForm\n  object L: TLabel\n    OnClick = Missing\n  end\nend\n", "line 3: no method Missing"},
      {"object F: TForm\n  Caption = 'open\nend\n", "line 2: unterminated string"},
      {"object F: TForm\n  object L: TLabel\n    object M: TLabel\n    end\n  end\nend\n",
       "line 2: L cannot hold controls"},
      {"object F: TForm\n", "\"end\" missing for F"},
  };
  for (const Case& c : cases) {
    TForm form(nullptr);
    try {
      // With a null resolver, any event name, such as OnClick = Missing, fails to resolve.
      ReadForm(&form, c.text, nullptr);
      // Reached only if the text was accepted, which is wrong for every case here.
      ADD_FAILURE() << c.text;
    } catch (const EReadError& e) {
      EXPECT_NE(e.Message().find(c.message), AnsiString::npos) << e.Message();
    }
  }
}

}  // namespace

namespace {

// RunScript queues commands that run when ShowModal shows the form. "type" appends to the named
// memo, where \n in the script starts a new line. "press" clicks Ok, whose handler moves the
// gauge, and the bkOK kind ends the modal loop with mrOk.
TEST(Controls, ScriptTypesIntoAMemoAndShowsTheGauge) {
  THeadlessOperator* op = Application->Operator();
  op->Reset();
  TForm form(nullptr);
  form.SetCaption("Dlg");
  auto* memo = new TMemo(&form);
  memo->SetName("Notes");
  memo->SetParent(&form);
  memo->Lines().Add("first");
  auto* gauge = new TGauge(&form);
  gauge->SetName("g1");
  gauge->SetParent(&form);
  auto* ok = new TBitBtn(&form);
  ok->SetName("Ok");
  ok->SetParent(&form);
  ok->SetKind(TBitBtnKind::bkOK);
  ok->OnClick = [&](TObject*) { gauge->SetProgress(40); };
  op->RunScript("type Notes two\\nthree\npress Ok\n");
  EXPECT_EQ(form.ShowModal(), mrOk);
  EXPECT_EQ(memo->Lines().Text(), "first\r\ntwo\r\nthree\r\n");
  // The transcript names the form by caption, indents the commands run inside it and records the
  // gauge change on its own line.
  EXPECT_EQ(op->Transcript(), "form \"Dlg\"\n  type Notes two\\nthree\n  press Ok\nprogress 40\n");
  // Reset clears the queued script and the transcript so later tests start with a fresh operator.
  op->Reset();
}

}  // namespace
