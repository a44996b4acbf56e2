#pragma once
// What the decoders over Debian's reference libraries (BZip2, LZMA, XZ,
// Zstandard) share: they take the entry's compressed bytes in pieces straight
// from the input buffer and decode into the output buffer, under the rules
// inflate keeps: output stops at the entry's size (the pipe's size check
// raises), nothing is read past the entry's data, and bad or
// cut data stops decoding with nothing more written, so that the CRC test
// rejects the entry.
#include <cstddef>
#include <cstdint>

#include "zip/codecs/WorkArea.h"

namespace kp {

enum class TLibraryStep { Continue, End, Error };

// Calls Step(In, InCount, Out, OutRoom, Used, Made) until it reports the end
// of the stream or an error, or until it can make no progress (the entry's
// data ended early). Step says how many input bytes it used and output bytes
// it made. Returns 0 at the end of the stream, 1 otherwise.
template <class TStep>
int RunLibraryDecoder(TCodecWorkArea& W, TStep Step) {
  for (;;) {
    if (W.InCount == 0 && W.BytesToDecode > 0 && !W.Pipe->FillInput(W)) W.InCount = 0;
    size_t available = W.InCount;
    if (W.BytesToDecode < static_cast<int64_t>(available))
      available = W.BytesToDecode > 0 ? static_cast<size_t>(W.BytesToDecode) : 0;
    const size_t room = static_cast<size_t>(TCodecWorkArea::ChunkSize - W.OutCount);
    size_t used = 0, made = 0;
    const TLibraryStep step = Step(W.InPos, available, W.OutPos, room, used, made);
    W.InPos += used;
    W.InCount = static_cast<uint16_t>(W.InCount - used);
    W.BytesToDecode -= static_cast<int64_t>(used);
    W.OutPos += made;
    W.OutCount = static_cast<uint16_t>(W.OutCount + made);
    if (step == TLibraryStep::Error) return 1;
    if (W.OutCount == TCodecWorkArea::ChunkSize) FlushOutput(W);
    if (step == TLibraryStep::End) {
      FlushOutput(W);
      return 0;
    }
    if (used == 0 && made == 0 && available == 0) return 1;  // the data ended before the stream did
  }
}

// Method 12, through libbz2.
int UnBZip2(TCodecWorkArea& W);
// Method 14: ZIP's LZMA header (version, properties size, properties), then
// a raw LZMA stream of the entry's size, through liblzma.
int UnLzma(TCodecWorkArea& W);
// Method 95: an XZ stream, through liblzma.
int UnXz(TCodecWorkArea& W);
// Method 93: Zstandard frames, through libzstd.
int UnZstd(TCodecWorkArea& W);

}  // namespace kp
