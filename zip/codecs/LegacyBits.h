#pragma once
// The bit reader and byte output of the shrink and reduce decoders, kept in
// the work area's BitBuffer, BitCount and EndOfInput. Bits arrive least
// significant first.
#include <cstdint>

#include "zip/codecs/WorkArea.h"

namespace kp {

// The low N (at most 13) bits of the input, which are then dropped. When the
// entry's compressed bytes cannot supply all N, the missing bits read as 0 and
// EndOfInput is set: the data has ended and the decoder stops.
inline uint32_t ReadBits(TCodecWorkArea& W, unsigned N) {
  if (W.BitCount < N) {
    // Top up to at least 25 bits, so that most calls take no byte at all.
    uint8_t b;
    while (W.BitCount < 25 && ReadNextByte(W, b)) {
      W.BitBuffer |= static_cast<uint32_t>(b) << W.BitCount;
      W.BitCount = static_cast<uint16_t>(W.BitCount + 8);
    }
    if (W.BitCount < N) {
      W.EndOfInput = 1;
      const uint32_t v = W.BitBuffer;
      W.BitBuffer = 0;
      W.BitCount = 0;
      return v;
    }
  }
  const uint32_t v = W.BitBuffer & ((uint32_t{1} << N) - 1);
  W.BitBuffer >>= N;
  W.BitCount = static_cast<uint16_t>(W.BitCount - N);
  return v;
}

// One decoded byte to OutBuffer, written out whenever it holds a full chunk.
inline void PutByte(TCodecWorkArea& W, uint8_t B) {
  *W.OutPos++ = B;
  if (++W.OutCount == TCodecWorkArea::ChunkSize) FlushOutput(W);
}

}  // namespace kp
