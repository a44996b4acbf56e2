/*
 * The setters keep MinValue <= Progress <= MaxValue: a new bound is clipped by the other bound,
 * then Progress is clamped again, and the back end hears about it only when Progress moves.
 */
#include "vcl/Gauges.h"

#include <algorithm>

#include "vcl/Application.h"
#include "vcl/BackEnd.h"

namespace vcl {

TGauge::TGauge(TComponent* AOwner) : TControl(AOwner) {}

void TGauge::SetMinValue(int Value) {
  FMinValue = std::min(Value, FMaxValue);
  SetProgress(FProgress);
  Changed();
}

void TGauge::SetMaxValue(int Value) {
  FMaxValue = std::max(Value, FMinValue);
  SetProgress(FProgress);
  Changed();
}

void TGauge::SetProgress(int Value) {
  Value = std::clamp(Value, FMinValue, FMaxValue);
  if (Value == FProgress) return;
  FProgress = Value;
  Changed();
  Application->BackEnd().ProgressShown(this, FProgress);
}

int TGauge::PercentDone() const {
  if (FMaxValue == FMinValue) return 0;
  // Widening to long long keeps the product from overflowing; for example, a range of 0..200 at 50
  // gives 5000/200 = 25.
  return static_cast<int>(static_cast<long long>(FProgress - FMinValue) * 100 / (FMaxValue - FMinValue));
}

}  // namespace vcl
