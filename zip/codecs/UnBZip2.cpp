// BZip2 entries (method 12): the data is one bzip2 stream, decoded by libbz2.
#include <bzlib.h>

#include "zip/codecs/LibraryDecoder.h"

namespace kp {

int UnBZip2(TCodecWorkArea& W) {
  bz_stream s{};
  // Not the small-memory variant: about 3.5 MiB for 900k blocks, twice as fast.
  if (BZ2_bzDecompressInit(&s, 0, 0) != BZ_OK) return 1;
  struct TEnd {
    bz_stream& S;
    ~TEnd() { BZ2_bzDecompressEnd(&S); }
  } end{s};
  return RunLibraryDecoder(W, [&](const uint8_t* In, size_t InCount, uint8_t* Out, size_t Room,
                                  size_t& Used, size_t& Made) {
    s.next_in = const_cast<char*>(reinterpret_cast<const char*>(In));
    s.avail_in = static_cast<unsigned>(InCount);
    s.next_out = reinterpret_cast<char*>(Out);
    s.avail_out = static_cast<unsigned>(Room);
    const int r = BZ2_bzDecompress(&s);
    Used = InCount - s.avail_in;
    Made = Room - s.avail_out;
    return r == BZ_STREAM_END ? TLibraryStep::End
           : r == BZ_OK       ? TLibraryStep::Continue
                              : TLibraryStep::Error;
  });
}

}  // namespace kp
