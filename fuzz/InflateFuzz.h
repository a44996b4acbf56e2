#pragma once
// What inflate_fuzz and deflate64_fuzz hold the decoder to beyond "no crash"
// (fuzz/DecoderFuzz.h): the same input decoded with whole refills (the fast
// loop wherever the input buffer holds plenty) and with one byte per refill
// (every symbol at an input edge, so always the careful way) gives the same
// result and the same bytes in the same output chunks, and so does the fast
// loop's build without BMI2. The sizes are read as RunDecoder reads them.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/DecoderFuzz.h"
#include "zip/codecs/Inflate.h"

namespace fuzz {

struct TInflateOutcome {
  int Code = -1;  // -1: stopped by the output limit
  std::string Out;
  std::vector<int> Chunks;
  bool operator==(const TInflateOutcome&) const = default;
};

class TRefillPipe : public kp::TEntryPipe {
 public:
  struct TooBig {};
  TRefillPipe(const uint8_t* Data, size_t Size, size_t Refill, int64_t Limit, TInflateOutcome& Out)
      : FData(Data), FSize(Size), FRefill(Refill), FLimit(Limit), FOut(Out) {}
  bool FillInput(kp::TCodecWorkArea& W) override {
    const size_t n = std::min(FSize - FOffset, FRefill);
    std::memcpy(W.InBuffer, FData + FOffset, n);
    FOffset += n;
    W.InPos = W.InBuffer;
    W.InCount = static_cast<uint16_t>(n);
    return n > 0;
  }
  void WriteOutput(kp::TCodecWorkArea& W) override {
    if (static_cast<int64_t>(FOut.Out.size()) + W.OutCount > FLimit) throw TooBig{};
    FOut.Out.append(reinterpret_cast<const char*>(W.OutStart), W.OutCount);
    FOut.Chunks.push_back(W.OutCount);
  }

 private:
  const uint8_t* FData;
  size_t FSize;
  size_t FOffset = 0;
  size_t FRefill;
  int64_t FLimit;
  TInflateOutcome& FOut;
};

inline TInflateOutcome InflateInMemory(const uint8_t* Data, size_t Size, bool Deflate64, size_t Refill) {
  TInflateOutcome r;
  if (Size < 8) return r;
  const int32_t stated = static_cast<int32_t>(Le32(Data) % (4u << 20));
  const int32_t compressed = static_cast<int32_t>(Le32(Data + 4));
  static auto work = std::make_unique<kp::TCodecWorkArea>();
  // Each run starts from the same window: a stream whose distances reach
  // before its first byte reads it.
  std::memset(work->Window, 0, sizeof work->Window);
  TRefillPipe pipe(Data + 8, Size - 8, Refill, stated, r);
  work->Pipe = &pipe;
  work->StartEntry(compressed, stated);
  try {
    r.Code = Deflate64 ? kp::Inflate64(*work) : kp::Inflate(*work);
  } catch (const TRefillPipe::TooBig&) {
  }
  return r;
}

// Aborts unless both ways agree; returns the outcome.
// The fast loop runs once more without BMI2 (the processor's choice runs first).
inline TInflateOutcome InflateBothWays(const uint8_t* Data, size_t Size, bool Deflate64) {
  const TInflateOutcome whole = InflateInMemory(Data, Size, Deflate64, kp::TCodecWorkArea::ChunkSize);
  const TInflateOutcome bytewise = InflateInMemory(Data, Size, Deflate64, 1);
  if (!(whole == bytewise)) std::abort();
  kp::SetInflateBmi2(false);
  const TInflateOutcome plain = InflateInMemory(Data, Size, Deflate64, kp::TCodecWorkArea::ChunkSize);
  kp::SetInflateBmi2(true);
  if (!(whole == plain)) std::abort();
  return whole;
}

}  // namespace fuzz
