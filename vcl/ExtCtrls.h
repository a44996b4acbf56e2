#pragma once
// TTimer: calls OnTimer every Interval milliseconds on the UI thread, from the
// message loop (headless: whenever messages are processed and the time is due).
#include <cstdint>

#include "rtl/Classes.h"
#include "vcl/Controls.h"

namespace vcl {

class VCL_API TTimer : public TComponent {
 public:
  explicit TTimer(TComponent* AOwner);
  ~TTimer() override;

  unsigned Interval() const { return FInterval; }
  void SetInterval(unsigned Value);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  TNotifyEvent OnTimer;

  // Tick count of the last start or firing; used by the back end.
  uint32_t LastTick() const { return FLastTick; }
  // Fires OnTimer and restarts the interval.
  void Fire();

 private:
  void Restart();
  unsigned FInterval = 1000;
  bool FEnabled = true;
  uint32_t FLastTick = 0;
};

enum class TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
enum class TBevelStyle { bsLowered, bsRaised };

// A sunken (or raised) line or frame that separates parts of a form.
class VCL_API TBevel : public TControl {
 public:
  using TControl::TControl;
  TBevelShape Shape() const { return FShape; }
  void SetShape(TBevelShape Value) { FShape = Value; Changed(); }
  TBevelStyle Style() const { return FStyle; }
  void SetStyle(TBevelStyle Value) { FStyle = Value; Changed(); }
  TWidgetKind WidgetKind() const override { return TWidgetKind::wkBevel; }

 private:
  TBevelShape FShape = TBevelShape::bsBox;
  TBevelStyle FStyle = TBevelStyle::bsLowered;
};

}  // namespace vcl
