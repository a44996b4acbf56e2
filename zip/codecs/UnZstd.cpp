// Zstandard entries (method 93): one or more frames, decoded by libzstd.
#include <zstd.h>

#include <memory>

#include "zip/codecs/LibraryDecoder.h"

namespace kp {

int UnZstd(TCodecWorkArea& W) {
  struct TFree {
    void operator()(ZSTD_DStream* S) const { ZSTD_freeDStream(S); }
  };
  std::unique_ptr<ZSTD_DStream, TFree> stream(ZSTD_createDStream());
  if (!stream || ZSTD_isError(ZSTD_initDStream(stream.get()))) return 1;
  return RunLibraryDecoder(W, [&](const uint8_t* In, size_t InCount, uint8_t* Out, size_t Room,
                                  size_t& Used, size_t& Made) {
    ZSTD_inBuffer in{In, InCount, 0};
    ZSTD_outBuffer out{Out, Room, 0};
    const size_t r = ZSTD_decompressStream(stream.get(), &out, &in);
    Used = in.pos;
    Made = out.pos;
    if (ZSTD_isError(r)) return TLibraryStep::Error;
    // 0: a frame is complete and flushed. Another may follow within the entry.
    if (r == 0 && in.pos == InCount && W.BytesToDecode <= static_cast<int64_t>(Used))
      return TLibraryStep::End;
    return TLibraryStep::Continue;
  });
}

}  // namespace kp
