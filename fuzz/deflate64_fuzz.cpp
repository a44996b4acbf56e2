// libFuzzer target: inflate's Deflate64 variant (method 9) alone on any bytes
// with any stated sizes (fuzz/DecoderFuzz.h says how an input is read and
// what must hold), its fast loop against its careful way (fuzz/InflateFuzz.h).
// Seeded with the inflate target's plain deflate streams, which Deflate64
// reads alike but for length code 285.
#include "fuzz/DecoderFuzz.h"
#include "fuzz/InflateFuzz.h"
#include "zip/codecs/Inflate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  fuzz::RunDecoder(Data, Size, [](kp::TCodecWorkArea& W) { kp::Inflate64(W); });
  fuzz::InflateBothWays(Data, Size, true);
  return 0;
}
