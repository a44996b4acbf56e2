// LZMA (method 14) and XZ (method 95) entries, decoded by liblzma.
#include <lzma.h>

#include "zip/codecs/LibraryDecoder.h"

namespace kp {

namespace {

// Dictionaries beyond this are refused (a damaged header must not make the
// decoder reserve gigabytes); 7-Zip's largest setting for ZIP is far below.
constexpr uint64_t DictionaryLimit = uint64_t{1536} << 20;

struct TLzmaEnd {
  lzma_stream& S;
  ~TLzmaEnd() { lzma_end(&S); }
};

int RunLzma(TCodecWorkArea& W, lzma_stream& S) {
  return RunLibraryDecoder(W, [&](const uint8_t* In, size_t InCount, uint8_t* Out, size_t Room,
                                  size_t& Used, size_t& Made) {
    S.next_in = In;
    S.avail_in = InCount;
    S.next_out = Out;
    S.avail_out = Room;
    const lzma_ret r = lzma_code(&S, InCount == 0 ? LZMA_FINISH : LZMA_RUN);
    Used = InCount - S.avail_in;
    Made = Room - S.avail_out;
    return r == LZMA_STREAM_END ? TLibraryStep::End
           : r == LZMA_OK       ? TLibraryStep::Continue
                                : TLibraryStep::Error;
  });
}

// The next Count bytes of the entry, also across an input refill; false when
// the entry ends first.
bool TakeHeader(TCodecWorkArea& W, uint8_t* Header, int Count) {
  for (int i = 0; i < Count; ++i)
    if (!ReadNextByte(W, Header[i])) return false;
  return true;
}

}  // namespace

int UnLzma(TCodecWorkArea& W) {
  // LZMA SDK version (2 bytes), properties size (2 bytes, 5), properties:
  // lc, lp and pb in one byte as (pb * 5 + lp) * 9 + lc, then the dictionary size.
  uint8_t header[9];
  if (!TakeHeader(W, header, 4) || (header[2] | header[3] << 8) != 5 ||
      !TakeHeader(W, header + 4, 5))
    return 1;
  const unsigned p = header[4];
  if (p >= 9 * 5 * 5) return 1;
  lzma_options_lzma options{};
  options.lc = p % 9;
  options.lp = (p / 9) % 5;
  options.pb = p / 45;
  uint64_t dictionary = uint64_t{header[5]} | uint64_t{header[6]} << 8 | uint64_t{header[7]} << 16 |
                        uint64_t{header[8]} << 24;
  // No match reaches further back than the entry's start: a dictionary
  // larger than the entry would only take memory.
  const uint64_t size = W.EntrySize > 0 ? static_cast<uint64_t>(W.EntrySize) : 0;
  if (dictionary > size) dictionary = size;
  if (dictionary < LZMA_DICT_SIZE_MIN) dictionary = LZMA_DICT_SIZE_MIN;
  if (dictionary > DictionaryLimit) return 1;
  options.dict_size = static_cast<uint32_t>(dictionary);
  // The entry's size ends the stream; an end marker (general purpose bit 1)
  // may follow it.
  options.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
  options.ext_size_low = static_cast<uint32_t>(size);
  options.ext_size_high = static_cast<uint32_t>(size >> 32);
  lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  lzma_stream s = LZMA_STREAM_INIT;
  if (lzma_raw_decoder(&s, filters) != LZMA_OK) return 1;
  TLzmaEnd end{s};
  return RunLzma(W, s);
}

int UnXz(TCodecWorkArea& W) {
  lzma_stream s = LZMA_STREAM_INIT;
  if (lzma_stream_decoder(&s, DictionaryLimit + (uint64_t{64} << 20), 0) != LZMA_OK) return 1;
  TLzmaEnd end{s};
  return RunLzma(W, s);
}

}  // namespace kp
