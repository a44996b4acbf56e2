#pragma once
// The buffers and counters one extraction call shares between the entry step
// and the decoders: the decoders' work area (zip/codecs/WorkArea.h) and the
// streams the call has open.
#include "zip/codecs/WorkArea.h"

namespace kp {

class TLFNFileStream;

struct ExtractionWorkArea : TCodecWorkArea {
  TLFNFileStream* OutputStream = nullptr;   // the current entry's file
  TLFNFileStream* ArchiveStream = nullptr;  // the archive, or the part of a split set, in use
};

}  // namespace kp
