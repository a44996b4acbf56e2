/*
 * Implements the control tree: each control keeps its properties and its place in its parent's
 * list, and every setter ends in Changed, which pushes the new state to the peer when one exists.
 * Peers come from the application's back end once the parent has one, and are torn down
 * recursively when a control leaves its parent. Containers move anchored children on resize and
 * build the Tab order from TabOrder.
 */
#include "vcl/Controls.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "vcl/Application.h"
#include "vcl/BackEnd.h"
#include "vcl/Forms.h"

namespace vcl {

uint32_t ColorToRGB(TColor Color) {
  if (Color >= 0) {
    uint32_t bgr = static_cast<uint32_t>(Color);
    // Swaps the low and high bytes: clRed 0x0000FF becomes 0xFF0000, and clNavy 0x800000 becomes
    // 0x000080.
    return ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF);
  }
  // Negative values are system colours; any not listed here, clWindowText included, resolve to
  // black.
  switch (static_cast<uint32_t>(Color)) {
    case static_cast<uint32_t>(clBtnFace): return 0xF0F0F0;
    case static_cast<uint32_t>(clWindow): return 0xFFFFFF;
    default: return 0x000000;
  }
}

// --- TFont ---

void TFont::Changed() {
  if (FControl) FControl->Changed();
}
void TFont::SetName(const AnsiString& Value) { FName = Value; Changed(); }
void TFont::SetHeight(int Value) { FHeight = Value; Changed(); }
namespace {
// a * b / c rounded to the nearest integer, halves away from zero.
int MulDiv(int a, int b, int c) {
  long long p = static_cast<long long>(a) * b;
  // Example SetSize(8): p = 768, (1536 + 72) / 144 = 11, so Height is -11; Size then gives p =
  // -792, (1584 + 96) / 192 = 8, negated twice to 8.
  long long q = (std::llabs(p) * 2 + c) / (2LL * c);
  return static_cast<int>(p < 0 ? -q : q);
}
}  // namespace

// Points and pixels at 96 dpi.
int TFont::Size() const { return -MulDiv(FHeight, 72, 96); }
void TFont::SetSize(int Points) { SetHeight(-MulDiv(Points, 96, 72)); }
void TFont::SetColor(TColor Value) { FColor = Value; Changed(); }
void TFont::SetStyle(TFontStyles Value) { FStyle = Value; Changed(); }

void TFont::Assign(TPersistent* Source) {
  // Copies the four fields directly, so the owning control is told of the change only once; other
  // sources go to the base Assign.
  if (auto* f = dynamic_cast<TFont*>(Source)) {
    FName = f->FName;
    FHeight = f->FHeight;
    FColor = f->FColor;
    FStyle = f->FStyle;
    Changed();
    return;
  }
  TPersistent::Assign(Source);
}

TControlPeer::~TControlPeer() = default;

// --- TControl ---

TControl::TControl(TComponent* AOwner) : TComponent(AOwner) { FFont.FControl = this; }

TControl::~TControl() {
  FFont.FControl = nullptr;
  SetParent(nullptr);
  FPeer.reset();
}

void TControl::SetParent(TWinControl* AParent) {
  if (AParent == FParent) return;
  if (FParent) {
    auto& list = FParent->FControls;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    // Leaving a parent destroys the peers of this control and of everything inside it; they are
    // rebuilt only when it joins a parent that has a peer.
    DestroyPeers();
  }
  FParent = AParent;
  if (FParent) {
    // The parent's font is copied only at this moment; later changes to the parent's font do not
    // reach this control.
    if (FParentFont) FFont.Assign(&FParent->FFont);
    FParent->FControls.push_back(this);
    if (FParent->Peer()) CreatePeers();
  }
}

TForm* TControl::ParentForm() {
  TControl* c = this;
  while (c->FParent) c = c->FParent;
  return dynamic_cast<TForm*>(c);
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  FLeft = ALeft;
  FTop = ATop;
  FWidth = std::max(0, AWidth);
  FHeight = std::max(0, AHeight);
  Changed();
}

void TControl::SetCaption(const AnsiString& Value) {
  if (Value == FCaption) return;
  FCaption = Value;
  Changed();
}

void TControl::SetVisible(bool Value) {
  if (Value == FVisible) return;
  FVisible = Value;
  Changed();
}

void TControl::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  FEnabled = Value;
  Changed();
}

void TControl::SetColor(TColor Value) {
  FColor = Value;
  Changed();
}

void TControl::Click() {
  if (OnClick) OnClick(this);
}

bool TControl::SetOperatorValue(const AnsiString&) { return false; }
bool TControl::TypeOperatorText(const AnsiString&) { return false; }

void TControl::SetParentFont(bool Value) {
  FParentFont = Value;
  if (FParentFont && FParent) FFont.Assign(&FParent->FFont);
}

void TControl::CreatePeers() {
  if (!FPeer) FPeer = Application->BackEnd().CreatePeer(this);
}

void TControl::DestroyPeers() {
  if (auto* w = dynamic_cast<TWinControl*>(this))
    for (int i = 0; i < w->ControlCount(); ++i) w->Controls(i)->DestroyPeers();
  FPeer.reset();
}

void TControl::Changed() {
  if (FPeer) FPeer->Update();
}

// --- TWinControl ---

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

TWinControl::~TWinControl() {
  // The controls inside go first, each taking itself out of this list and of
  // its owner's; their widgets leave ours before ours is destroyed.
  while (!FControls.empty()) delete FControls.back();
}

TControl* TWinControl::Controls(int Index) const {
  if (Index < 0 || Index >= ControlCount()) throw EListError(Format("Control index out of bounds (%d)", Index));
  return FControls[static_cast<size_t>(Index)];
}

void TWinControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  // Client sizes are compared before and after. When a parent grows from 100 to 150 wide, a child
  // anchored akLeft|akRight becomes 50 wider, one anchored akRight alone moves 50 right, and one
  // without akRight stays.
  int oldWidth = ClientWidth(), oldHeight = ClientHeight();
  TControl::SetBounds(ALeft, ATop, AWidth, AHeight);
  int dw = ClientWidth() - oldWidth, dh = ClientHeight() - oldHeight;
  if (dw == 0 && dh == 0) return;
  for (TControl* c : FControls) {
    int left = c->Left(), top = c->Top(), width = c->Width(), height = c->Height();
    TAnchors a = c->Anchors();
    if (a & akRight) {
      if (a & akLeft) width += dw;
      else left += dw;
    }
    if (a & akBottom) {
      if (a & akTop) height += dh;
      else top += dh;
    }
    // Only children whose bounds change are set, and each of those in turn moves its own anchored
    // children.
    if (left != c->Left() || top != c->Top() || width != c->Width() || height != c->Height())
      c->SetBounds(left, top, width, height);
  }
}

void TWinControl::GetTabOrderList(std::vector<TControl*>& List) const {
  // Controls without a tab order of their own come last, in creation order.
  auto key = [](const TControl* c) { return c->TabOrder() < 0 ? INT_MAX : c->TabOrder(); };
  std::vector<TControl*> ordered = FControls;
  // stable_sort keeps creation order among equal keys.
  std::stable_sort(ordered.begin(), ordered.end(),
                   [&](const TControl* a, const TControl* b) { return key(a) < key(b); });
  for (TControl* c : ordered) {
    if (c->TakesFocus()) List.push_back(c);
    // Recursion happens whether or not the container takes focus itself, so its children are still
    // listed.
    if (auto* w = dynamic_cast<TWinControl*>(c)) w->GetTabOrderList(List);
  }
}

void TWinControl::CreatePeers() {
  TControl::CreatePeers();
  for (TControl* c : FControls) c->CreatePeers();
}

}  // namespace vcl
