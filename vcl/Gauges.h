#pragma once
// TGauge: a horizontal bar filled in proportion to Progress between MinValue
// and MaxValue, with the percentage written across it. Progress is kept
// within the range: a value above MaxValue shows (and reads back) as full.
#include "vcl/Controls.h"

namespace vcl {

class VCL_API TGauge : public TControl {
 public:
  explicit TGauge(TComponent* AOwner);
  int MinValue() const { return FMinValue; }
  void SetMinValue(int Value);
  int MaxValue() const { return FMaxValue; }
  void SetMaxValue(int Value);
  int Progress() const { return FProgress; }
  void SetProgress(int Value);
  // Progress as a whole percentage of the range (rounded down).
  int PercentDone() const;
  TColor ForeColor() const { return FForeColor; }
  void SetForeColor(TColor Value) { FForeColor = Value; Changed(); }
  TColor BackColor() const { return FBackColor; }
  void SetBackColor(TColor Value) { FBackColor = Value; Changed(); }
  TWidgetKind WidgetKind() const override { return TWidgetKind::wkGauge; }

 private:
  int FMinValue = 0;
  int FMaxValue = 100;
  int FProgress = 0;
  TColor FForeColor = clBlack;
  TColor FBackColor = clWhite;
};

}  // namespace vcl
