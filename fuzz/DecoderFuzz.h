#pragma once
// One of our decoders alone on any bytes. The first eight bytes state the
// entry's sizes (uncompressed, then compressed, little-endian); the rest is
// the compressed data, which may be shorter or longer than stated. Beyond
// "no crash" the decoder
// must never hand out more bytes than the stated size once the pipe refuses
// them (the pipe refuses as the extraction driver does), never take more
// input than stated, and end: libFuzzer's -timeout catches a hang.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "zip/codecs/WorkArea.h"
#include "zip/kpZipObj.h"

namespace fuzz {

class TFuzzPipe : public kp::TEntryPipe {
 public:
  TFuzzPipe(const uint8_t* Data, size_t Size, int64_t Stated) : FData(Data), FSize(Size), FStated(Stated) {}
  bool FillInput(kp::TCodecWorkArea& W) override {
    const size_t n = FSize - FOffset < size_t{kp::TCodecWorkArea::ChunkSize} ? FSize - FOffset
                                                                                  : size_t{kp::TCodecWorkArea::ChunkSize};
    std::memcpy(W.InBuffer, FData + FOffset, n);
    FOffset += n;
    W.InPos = W.InBuffer;
    W.InCount = static_cast<uint16_t>(n);
    return n > 0;
  }
  void WriteOutput(kp::TCodecWorkArea& W) override {
    if (W.OutCount == 0 || W.OutCount > kp::TCodecWorkArea::ChunkSize) std::abort();
    if (FRefused) std::abort();  // written to after the refusal
    if (FWritten + W.OutCount > FStated) {
      FRefused = true;
      throw kp::EBiggerThanUncompressed("File is larger than uncompressed size!");
    }
    FWritten += W.OutCount;
  }

 private:
  const uint8_t* FData;
  size_t FSize;
  size_t FOffset = 0;
  int64_t FStated;
  int64_t FWritten = 0;
  bool FRefused = false;
};

inline uint32_t Le32(const uint8_t* P) {
  return uint32_t{P[0]} | uint32_t{P[1]} << 8 | uint32_t{P[2]} << 16 | uint32_t{P[3]} << 24;
}

// Runs Decode(W) over Data as described above; Decode returns nothing useful
// to the fuzzer (its result code is the decoder's own business).
template <typename TDecode>
void RunDecoder(const uint8_t* Data, size_t Size, TDecode Decode) {
  if (Size < 8) return;
  // The compressed size as a signed count, negative ones included (a decoder
  // must stand them); the uncompressed one cut to 4 MB, so that a bomb stays
  // quick.
  const int32_t stated = static_cast<int32_t>(Le32(Data) % (4u << 20));
  const int32_t compressed = static_cast<int32_t>(Le32(Data + 4));
  static auto work = std::make_unique<kp::TCodecWorkArea>();
  TFuzzPipe pipe(Data + 8, Size - 8, stated);
  work->Pipe = &pipe;
  work->StartEntry(compressed, stated);
  try {
    Decode(*work);
  } catch (const kp::EBiggerThanUncompressed&) {
  }
  // Never more input than the entry holds: BytesToDecode counts down past 0
  // only through failed reads.
  if (work->BytesToDecode > compressed && compressed >= 0) std::abort();
}

}  // namespace fuzz

namespace fuzz {

// As RunDecoder, with one more byte in front that picks the decoder's variant
// (a reduce factor, an implode flag combination): Decode(W, Choice).
template <typename TDecode>
void RunDecoderVariant(const uint8_t* Data, size_t Size, TDecode Decode) {
  if (Size < 1) return;
  const uint8_t choice = Data[0];
  RunDecoder(Data + 1, Size - 1, [&](kp::TCodecWorkArea& W) { Decode(W, choice); });
}

}  // namespace fuzz
