#include "zip/codecs/WorkArea.h"

#include <algorithm>
#include <cstring>

namespace kp {

void FlushWindow(TCodecWorkArea& W, unsigned Count) {
  const uint8_t* from = W.Window;
  while (Count > 0) {
    const unsigned room = TCodecWorkArea::ChunkSize - W.OutCount;
    const unsigned n = std::min(Count, room);
    std::memcpy(W.OutPos, from, n);
    W.OutPos += n;
    W.OutCount = static_cast<uint16_t>(W.OutCount + n);
    from += n;
    Count -= n;
    if (W.OutCount == TCodecWorkArea::ChunkSize) FlushOutput(W);
  }
}

}  // namespace kp
