// libFuzzer target: explode (method 6) alone on any bytes with any stated
// sizes; the first byte's bits 1 and 2 are the entry's flags (8K dictionary,
// literal tree), so every combination is reached (fuzz/DecoderFuzz.h says how
// the rest is read and what must hold).
#include "fuzz/DecoderFuzz.h"
#include "zip/codecs/LegacyMethods.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  fuzz::RunDecoderVariant(Data, Size, [](kp::TCodecWorkArea& W, uint8_t Choice) {
    kp::Explode(W, static_cast<uint16_t>(Choice & 6));
  });
  return 0;
}
