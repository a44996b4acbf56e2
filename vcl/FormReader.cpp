/*
 * Builds a form's components from form text. ParseFormText turns the text into a tree of object
 * descriptions. ReadForm applies the root's properties to the given form, then ReadChildren walks
 * the tree depth first: it creates each child by class name, places it in its parent, and applies
 * its properties. Apply tries each property as a common control property first, then as one
 * specific to the component's kind, and stops with a FormTextError naming the line if neither
 * fits. Event properties are only collected during the walk and are bound at the end through the
 * caller's method lookup.
 */
#include "vcl/FormReader.h"

#include <map>
#include <memory>
#include <vector>

#include "vcl/Buttons.h"
#include "vcl/Dialogs.h"
#include "vcl/ExtCtrls.h"
#include "vcl/FormText.h"
#include "vcl/Forms.h"
#include "vcl/Gauges.h"
#include "vcl/StdCtrls.h"

namespace vcl {

namespace {

// Marked noreturn so that helpers ending in Fail need no return value.
[[noreturn]] void Fail(int Line, const AnsiString& What) { FormTextError(Line, What); }

// --- values ---

template <class E>
E Lookup(const TProperty& p, std::initializer_list<std::pair<const char*, E>> names) {
  // Only identifier values are matched, and the first name that matches wins. For Bool, True gives
  // true, while a number or a quoted 'True' fails.
  if (p.Value.Kind == TValue::vkIdent)
    for (const auto& [name, value] : names)
      if (p.Value.Text == name) return value;
  Fail(p.Line, "bad value for " + p.Name);
}

long long Int(const TProperty& p) {
  // Only a number is accepted here; anything else fails with the property's line.
  if (p.Value.Kind != TValue::vkInt) Fail(p.Line, p.Name + " takes a number");
  return p.Value.Int;
}
int IntValue(const TProperty& p) { return static_cast<int>(Int(p)); }

bool Bool(const TProperty& p) { return Lookup<bool>(p, {{"True", true}, {"False", false}}); }

const AnsiString& String(const TProperty& p) {
  if (p.Value.Kind != TValue::vkString) Fail(p.Line, p.Name + " takes a string");
  return p.Value.Text;
}

TColor Color(const TProperty& p) {
  // A number is taken as a TColor as it stands; otherwise only the eleven names listed are
  // accepted.
  if (p.Value.Kind == TValue::vkInt) return static_cast<TColor>(p.Value.Int);
  return Lookup<TColor>(p, {{"clBlack", clBlack}, {"clMaroon", clMaroon}, {"clGreen", clGreen}, {"clNavy", clNavy},
                            {"clGray", clGray}, {"clRed", clRed}, {"clBlue", clBlue}, {"clWhite", clWhite},
                            {"clBtnFace", clBtnFace}, {"clWindow", clWindow}, {"clWindowText", clWindowText}});
}

// The members of a set, each looked up among Names.
unsigned Set(const TProperty& p, std::initializer_list<std::pair<const char*, unsigned>> names) {
  // Every member must be one of Names. A repeated member only sets its bit again, and an empty set
  // gives 0. [akLeft, akTop] gives akLeft | akTop.
  if (p.Value.Kind != TValue::vkSet) Fail(p.Line, p.Name + " takes a set");
  unsigned bits = 0;
  for (const AnsiString& item : p.Value.Items) {
    bool found = false;
    for (const auto& [name, bit] : names)
      if (item == name) {
        bits |= bit;
        found = true;
      }
    if (!found) Fail(p.Line, "unknown member " + item + " of " + p.Name);
  }
  return bits;
}

// --- properties ---

// Properties the designer writes that mean nothing here.
bool Ignored(const AnsiString& Name) {
  // Apply checks these names before any other dispatch, so they are skipped on every component.
  return Name == "Font.Charset" || Name == "OldCreateOrder" || Name == "PixelsPerInch" || Name == "TextHeight" ||
         Name == "Ctl3D" || Name == "ParentColor" || Name == "Transparent" || Name == "Layout" || Name == "TabStop";
}

// Returns false for names it does not handle, so Apply goes on to try the kind's own properties.
// Caption and Text both set the caption.
bool SetControlProperty(TControl* c, const TProperty& p) {
  const AnsiString& n = p.Name;
  if (n == "Left") c->SetLeft(IntValue(p));
  else if (n == "Top") c->SetTop(IntValue(p));
  else if (n == "Width") c->SetWidth(IntValue(p));
  else if (n == "Height") c->SetHeight(IntValue(p));
  else if (n == "ClientWidth") c->SetClientWidth(IntValue(p));
  else if (n == "ClientHeight") c->SetClientHeight(IntValue(p));
  else if (n == "Caption" || n == "Text") c->SetCaption(String(p));
  else if (n == "Visible") c->SetVisible(Bool(p));
  else if (n == "Enabled") c->SetEnabled(Bool(p));
  else if (n == "Color") c->SetColor(Color(p));
  else if (n == "TabOrder") c->SetTabOrder(IntValue(p));
  else if (n == "ParentFont") c->SetParentFont(Bool(p));
  else if (n == "Anchors") c->SetAnchors(Set(p, {{"akLeft", akLeft}, {"akTop", akTop}, {"akRight", akRight},
                                                 {"akBottom", akBottom}}));
  else if (n.compare(0, 5, "Font.") == 0) {
    // Any Font. property turns ParentFont off, so the font inherited when the control was placed
    // gives way to the form text's values.
    c->SetParentFont(false);
    if (n == "Font.Color") c->Font().SetColor(Color(p));
    else if (n == "Font.Height") c->Font().SetHeight(IntValue(p));
    else if (n == "Font.Name") c->Font().SetName(String(p));
    else if (n == "Font.Style")
      c->Font().SetStyle(Set(p, {{"fsBold", fsBold}, {"fsItalic", fsItalic}, {"fsUnderline", fsUnderline},
                                 {"fsStrikeOut", fsStrikeOut}}));
    else return false;
  } else return false;
  return true;
}

// Each block handles one kind, and a kind that is matched returns at the end of its block. A form
// property other than BorderStyle or Position falls through the later casts and ends in false.
bool SetKindProperty(TComponent* c, const TProperty& p) {
  const AnsiString& n = p.Name;
  if (auto* f = dynamic_cast<TForm*>(c)) {
    if (n == "BorderStyle") {
      using B = TFormBorderStyle;
      f->SetBorderStyle(Lookup<B>(p, {{"bsNone", B::bsNone}, {"bsSingle", B::bsSingle}, {"bsSizeable", B::bsSizeable},
                                      {"bsDialog", B::bsDialog}, {"bsToolWindow", B::bsToolWindow},
                                      {"bsSizeToolWin", B::bsSizeToolWin}}));
      return true;
    }
    if (n == "Position") {
      using P = TPosition;
      f->SetPosition(Lookup<P>(p, {{"poDesigned", P::poDesigned}, {"poScreenCenter", P::poScreenCenter},
                                   {"poDesktopCenter", P::poDesktopCenter}, {"poMainFormCenter", P::poMainFormCenter},
                                   {"poDefault", P::poDefault}}));
      return true;
    }
  }
  if (auto* l = dynamic_cast<TLabel*>(c)) {
    using A = TAlignment;
    if (n == "Alignment") l->SetAlignment(Lookup<A>(p, {{"taLeftJustify", A::taLeftJustify},
                                                        {"taRightJustify", A::taRightJustify}, {"taCenter", A::taCenter}}));
    else if (n == "AutoSize") l->SetAutoSize(Bool(p));
    else if (n == "WordWrap") l->SetWordWrap(Bool(p));
    else return false;
    return true;
  }
  if (auto* b = dynamic_cast<TBitBtn*>(c)) {
    using K = TBitBtnKind;
    if (n == "Kind") b->SetKind(Lookup<K>(p, {{"bkCustom", K::bkCustom}, {"bkOK", K::bkOK}, {"bkCancel", K::bkCancel},
                                              {"bkHelp", K::bkHelp}, {"bkYes", K::bkYes}, {"bkNo", K::bkNo},
                                              {"bkClose", K::bkClose}, {"bkAbort", K::bkAbort},
                                              {"bkRetry", K::bkRetry}, {"bkIgnore", K::bkIgnore}, {"bkAll", K::bkAll}}));
    else if (n == "ModalResult") b->SetModalResult(IntValue(p));
    else if (n == "Default") b->SetDefault(Bool(p));
    else if (n == "Cancel") b->SetCancel(Bool(p));
    else return false;
    return true;
  }
  // Check boxes and radio buttons take only Checked; the comma returns true once the value is set.
  if (auto* x = dynamic_cast<TCheckBox*>(c); x && n == "Checked") return x->SetChecked(Bool(p)), true;
  if (auto* r = dynamic_cast<TRadioButton*>(c); r && n == "Checked") return r->SetChecked(Bool(p)), true;
  if (auto* m = dynamic_cast<TMemo*>(c)) {
    if (n == "Lines.Strings") {
      if (p.Value.Kind != TValue::vkList) Fail(p.Line, "Lines.Strings takes a list of strings");
      // Existing lines are cleared first, so the list replaces the memo's contents instead of
      // adding to them.
      m->Lines().Clear();
      for (const AnsiString& line : p.Value.Items) m->Lines().Add(line);
    } else if (n == "ScrollBars") {
      using S = TScrollStyle;
      m->SetScrollBars(Lookup<S>(p, {{"ssNone", S::ssNone}, {"ssHorizontal", S::ssHorizontal},
                                     {"ssVertical", S::ssVertical}, {"ssBoth", S::ssBoth}}));
    } else if (n == "WordWrap") m->SetWordWrap(Bool(p));
    else return false;
    return true;
  }
  if (auto* b = dynamic_cast<TBevel*>(c)) {
    using S = TBevelShape;
    using T = TBevelStyle;
    if (n == "Shape") b->SetShape(Lookup<S>(p, {{"bsBox", S::bsBox}, {"bsFrame", S::bsFrame},
                                                {"bsTopLine", S::bsTopLine}, {"bsBottomLine", S::bsBottomLine},
                                                {"bsLeftLine", S::bsLeftLine}, {"bsRightLine", S::bsRightLine},
                                                {"bsSpacer", S::bsSpacer}}));
    else if (n == "Style") b->SetStyle(Lookup<T>(p, {{"bsLowered", T::bsLowered}, {"bsRaised", T::bsRaised}}));
    else return false;
    return true;
  }
  if (auto* g = dynamic_cast<TGauge*>(c)) {
    if (n == "MinValue") g->SetMinValue(IntValue(p));
    else if (n == "MaxValue") g->SetMaxValue(IntValue(p));
    else if (n == "Progress") g->SetProgress(IntValue(p));
    else if (n == "ForeColor") g->SetForeColor(Color(p));
    else if (n == "BackColor") g->SetBackColor(Color(p));
    else return false;
    return true;
  }
  if (auto* t = dynamic_cast<TTimer*>(c)) {
    // Read as a number of any size and converted to unsigned.
    if (n == "Interval") t->SetInterval(static_cast<unsigned>(Int(p)));
    else if (n == "Enabled") t->SetEnabled(Bool(p));
    else return false;
    return true;
  }
  if (auto* d = dynamic_cast<TOpenDialog*>(c)) {
    // These are fields, assigned directly.
    if (n == "DefaultExt") d->DefaultExt = String(p);
    else if (n == "FileName") d->FileName = String(p);
    else if (n == "Filter") d->Filter = String(p);
    else if (n == "Title") d->Title = String(p);
    else if (n == "InitialDir") d->InitialDir = String(p);
    else if (n == "Options")
      d->Options = Set(p, {{"ofReadOnly", ofReadOnly}, {"ofOverwritePrompt", ofOverwritePrompt},
                           {"ofHideReadOnly", ofHideReadOnly}, {"ofNoChangeDir", ofNoChangeDir},
                           {"ofPathMustExist", ofPathMustExist}, {"ofFileMustExist", ofFileMustExist},
                           {"ofEnableSizing", ofEnableSizing}});
    else return false;
    return true;
  }
  return false;
}

TComponent* Create(const TObjectDesc& d, TComponent* Owner) {
  // Built once. The class name must be one of these, and every component is created with the owner
  // it is given.
  static const std::map<AnsiString, std::function<TComponent*(TComponent*)>> classes = {
      {"TLabel", [](TComponent* o) { return new TLabel(o); }},
      {"TBitBtn", [](TComponent* o) { return new TBitBtn(o); }},
      {"TSpeedButton", [](TComponent* o) { return new TSpeedButton(o); }},
      {"TCheckBox", [](TComponent* o) { return new TCheckBox(o); }},
      {"TRadioButton", [](TComponent* o) { return new TRadioButton(o); }},
      {"TGroupBox", [](TComponent* o) { return new TGroupBox(o); }},
      {"TBevel", [](TComponent* o) { return new TBevel(o); }},
      {"TMemo", [](TComponent* o) { return new TMemo(o); }},
      {"TEdit", [](TComponent* o) { return new TEdit(o); }},
      {"TGauge", [](TComponent* o) { return new TGauge(o); }},
      {"TTimer", [](TComponent* o) { return new TTimer(o); }},
      {"TOpenDialog", [](TComponent* o) { return new TOpenDialog(o); }},
      {"TSaveDialog", [](TComponent* o) { return new TSaveDialog(o); }},
  };
  auto it = classes.find(d.ClassName);
  if (it == classes.end()) Fail(d.Line, "unknown class " + d.ClassName);
  return it->second(Owner);
}

// Points into the parsed tree's property list, which ReadForm keeps alive until all events are
// bound.
struct TEventBinding {
  TComponent* Component;
  const TProperty* Property;
};

// The order is: skipped names, events, common control properties, a non-visual component's Left
// and Top, then the kind's own properties. Anything left over fails.
void Apply(const TObjectDesc& d, TComponent* c, std::vector<TEventBinding>& Events) {
  for (const TProperty& p : d.Properties) {
    if (Ignored(p.Name)) continue;
    // Every property whose name starts with "On" is deferred, whatever follows the prefix.
    if (p.Name.compare(0, 2, "On") == 0) {
      Events.push_back({c, &p});
      continue;
    }
    auto* control = dynamic_cast<TControl*>(c);
    if (control && SetControlProperty(control, p)) continue;
    // A non-visual component's place in the designer.
    if (!control && (p.Name == "Left" || p.Name == "Top")) continue;
    if (SetKindProperty(c, p)) continue;
    Fail(p.Line, d.ClassName + " has no property " + p.Name);
  }
}

void ReadChildren(const TObjectDesc& d, TForm* Root, TWinControl* Parent, std::vector<TEventBinding>& Events) {
  for (const auto& child : d.Children) {
    // Every component, however deeply nested, is owned by the form; only the parent follows the
    // nesting.
    TComponent* c = Create(*child, Root);
    c->SetName(child->Name);
    auto* control = dynamic_cast<TControl*>(c);
    // Placed first, so that it takes its parent's font before its own settings.
    if (control) control->SetParent(Parent);
    Apply(*child, c, Events);
    auto* container = dynamic_cast<TWinControl*>(c);
    // A component that is not a TWinControl may not have children. Without any, the recursion
    // below gets a null parent and its loop does nothing.
    if (!child->Children.empty() && !container) Fail(child->Line, child->Name + " cannot hold controls");
    ReadChildren(*child, Root, container, Events);
  }
}

}  // namespace

void ReadForm(TForm* Root, std::string_view Utf8Text, const TMethodLookup& FindMethod) {
  std::unique_ptr<TObjectDesc> root = ParseFormText(Utf8Text);
  // The root's class name is not checked: its properties go onto the form given.
  Root->SetName(root->Name);
  std::vector<TEventBinding> events;
  Apply(*root, Root, events);
  ReadChildren(*root, Root, Root, events);
  // Events last, as the designer's fix-ups do: no handler runs while the form
  // is only half read.
  for (const TEventBinding& e : events) {
    const TProperty& p = *e.Property;
    if (p.Value.Kind != TValue::vkIdent) Fail(p.Line, p.Name + " takes a method name");
    // An empty FindMethod gives an empty handler, so every event then fails with "no method".
    TNotifyEvent handler = FindMethod ? FindMethod(p.Value.Text) : TNotifyEvent();
    if (!handler) Fail(p.Line, "no method " + p.Value.Text);
    // Only OnClick on controls and OnTimer on timers are bound; any other event fails.
    if (p.Name == "OnClick" && dynamic_cast<TControl*>(e.Component))
      static_cast<TControl*>(e.Component)->OnClick = handler;
    else if (p.Name == "OnTimer" && dynamic_cast<TTimer*>(e.Component))
      static_cast<TTimer*>(e.Component)->OnTimer = handler;
    else
      Fail(p.Line, e.Component->ClassName() + " has no event " + p.Name);
  }
}

}  // namespace vcl
