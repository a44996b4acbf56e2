#include "zip/codecs/WorkArea.h"

#include <algorithm>
#include <cstring>

namespace kp {

namespace {

// Hands Chunk, a full chunk still in the window, to the pipe where it lies,
// and puts the output buffer back in its place afterwards, also when the
// pipe raises.
void WriteInPlace(TCodecWorkArea& W, const uint8_t* Chunk) {
  struct TRestore {
    TCodecWorkArea& W;
    ~TRestore() {
      W.OutStart = W.OutBuffer;
      W.OutPos = W.OutBuffer;
      W.OutCount = 0;
    }
  } restore{W};
  W.OutStart = const_cast<uint8_t*>(Chunk);
  W.OutCount = TCodecWorkArea::ChunkSize;
  W.Pipe->WriteOutput(W);
}

}  // namespace

void FlushWindow(TCodecWorkArea& W, unsigned Count) {
  const uint8_t* from = W.Window;
  // A pipe that takes the bytes before WriteOutput returns is handed whole
  // chunks in the window itself; one that gives its own buffer gets a copy.
  const bool inPlace = W.OutStart == W.OutBuffer;
  while (Count > 0) {
    if (inPlace && W.OutCount == 0 && Count >= TCodecWorkArea::ChunkSize) {
      WriteInPlace(W, from);
      from += TCodecWorkArea::ChunkSize;
      Count -= TCodecWorkArea::ChunkSize;
      continue;
    }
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
