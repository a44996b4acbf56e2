// libFuzzer target: unreduce (methods 2 to 5) alone on any bytes with any
// stated sizes; the first byte picks the factor, 1 to 4 (fuzz/DecoderFuzz.h
// says how the rest is read and what must hold).
#include "fuzz/DecoderFuzz.h"
#include "zip/codecs/LegacyMethods.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  fuzz::RunDecoderVariant(Data, Size, [](kp::TCodecWorkArea& W, uint8_t Choice) {
    kp::Unreduce(W, 1 + Choice % 4);
  });
  return 0;
}
