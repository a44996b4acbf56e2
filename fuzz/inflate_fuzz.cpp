// libFuzzer target: inflate alone on any bytes with any stated sizes
// (fuzz/DecoderFuzz.h says how an input is read and what must hold), its fast
// loop against its careful way (fuzz/InflateFuzz.h), and both against zlib:
// a stream zlib decodes to its end within the stated sizes decodes to the
// same bytes here. (The other way round need not hold: zlib refuses a
// distance before the stream's first byte, and a stream cut short, which
// this decoder reads on into zero bits as the format's old decoders did.)
#include <zlib.h>

#include "fuzz/DecoderFuzz.h"
#include "fuzz/InflateFuzz.h"
#include "zip/codecs/Inflate.h"

namespace {

// zlib's raw inflate over the first Compressed bytes; true when it reached
// the stream's end with at most Limit bytes out.
bool ZlibInflate(const uint8_t* Data, size_t Compressed, size_t Limit, std::string& Out) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) std::abort();
  Out.resize(Limit + 1);
  z.next_in = const_cast<Bytef*>(Data);
  z.avail_in = static_cast<uInt>(Compressed);
  z.next_out = reinterpret_cast<Bytef*>(Out.data());
  z.avail_out = static_cast<uInt>(Out.size());
  const int r = inflate(&z, Z_FINISH);
  Out.resize(z.total_out);
  inflateEnd(&z);
  return r == Z_STREAM_END && Out.size() <= Limit;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  fuzz::RunDecoder(Data, Size, [](kp::TCodecWorkArea& W) { kp::Inflate(W); });
  if (Size < 8) return 0;
  const fuzz::TInflateOutcome ours = fuzz::InflateBothWays(Data, Size, false);
  const int32_t stated = static_cast<int32_t>(fuzz::Le32(Data) % (4u << 20));
  const int32_t compressed = static_cast<int32_t>(fuzz::Le32(Data + 4));
  if (compressed < 0) return 0;
  std::string zlibOut;
  if (ZlibInflate(Data + 8, std::min<size_t>(static_cast<size_t>(compressed), Size - 8),
                  static_cast<size_t>(stated), zlibOut)) {
    if (ours.Code != kp::inflateOk || ours.Out != zlibOut) std::abort();
  }
  return 0;
}
