// libFuzzer target: unshrink (method 1) alone on any bytes with any stated
// sizes (fuzz/DecoderFuzz.h says how an input is read and what must hold).
#include "fuzz/DecoderFuzz.h"
#include "zip/codecs/LegacyMethods.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  fuzz::RunDecoder(Data, Size, [](kp::TCodecWorkArea& W) { kp::Unshrink(W); });
  return 0;
}
