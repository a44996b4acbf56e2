#pragma once
// A decoder's pipe over bytes in memory, for the decoder tests: input in
// refills of a given size (a whole chunk by default; one byte puts every
// symbol at an input edge), output collected with the size of each piece;
// output past Limit is refused as the entry's file refuses it.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "zip/codecs/WorkArea.h"

namespace zip_test {

class TMemoryPipe : public kp::TEntryPipe {
 public:
  struct TooBig {};
  TMemoryPipe(std::string Input, size_t Limit, size_t Refill = kp::TCodecWorkArea::ChunkSize)
      : In(std::move(Input)), FLimit(Limit), FRefill(Refill) {}
  bool FillInput(kp::TCodecWorkArea& W) override {
    const size_t n = std::min(In.size() - FOffset, FRefill);
    std::memcpy(W.InBuffer, In.data() + FOffset, n);
    FOffset += n;
    W.InPos = W.InBuffer;
    W.InCount = static_cast<uint16_t>(n);
    return n > 0;
  }
  void WriteOutput(kp::TCodecWorkArea& W) override {
    if (Out.size() + W.OutCount > FLimit) throw TooBig{};
    Out.append(reinterpret_cast<const char*>(W.OutStart), W.OutCount);
    Chunks.push_back(W.OutCount);
  }
  std::string In;
  std::string Out;
  std::vector<int> Chunks;  // the size of each piece of output

 private:
  size_t FOffset = 0;
  size_t FLimit;
  size_t FRefill;
};

}  // namespace zip_test
