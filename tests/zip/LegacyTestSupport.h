#pragma once
// Shared by the tests of the shrink, reduce and explode decoders: running a
// decoder over bytes in memory, and writing bit streams least significant bit
// first, as the three formats pack them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "tests/zip/MemoryPipe.h"
#include "zip/codecs/WorkArea.h"

namespace legacy_test {

using zip_test::TMemoryPipe;

struct TRun {
  int Code = -1;
  std::string Out;
  bool TooBig = false;  // the decoder wrote past the entry's size
};

// Runs Decode over Compressed as an entry of Size bytes. The window starts
// full of 0xEE, as if an earlier entry had left its bytes there.
inline TRun RunDecoder(const std::string& Compressed, size_t Size,
                       const std::function<int(kp::TCodecWorkArea&)>& Decode) {
  auto work = std::make_unique<kp::TCodecWorkArea>();
  std::memset(work->Window, 0xEE, sizeof work->Window);
  TMemoryPipe pipe(Compressed, Size);
  work->Pipe = &pipe;
  work->StartEntry(static_cast<int32_t>(Compressed.size()), static_cast<int32_t>(Size));
  TRun run;
  try {
    run.Code = Decode(*work);
  } catch (const TMemoryPipe::TooBig&) {
    run.TooBig = true;
  }
  run.Out = pipe.Out;
  return run;
}

// Packs values least significant bit first; the last byte is padded with zeros.
class TBitWriter {
 public:
  TBitWriter& Put(unsigned Value, unsigned Bits) {
    for (unsigned i = 0; i < Bits; ++i) {
      if (FCount == 0) FBytes.push_back('\0');
      if ((Value >> i) & 1) FBytes.back() = static_cast<char>(FBytes.back() | (1 << FCount));
      FCount = (FCount + 1) & 7;
    }
    return *this;
  }
  TBitWriter& Bytes(const std::string& B) {
    for (unsigned char c : B) Put(c, 8);
    return *this;
  }
  const std::string& Data() const { return FBytes; }

 private:
  std::string FBytes;
  unsigned FCount = 0;
};

}  // namespace legacy_test
