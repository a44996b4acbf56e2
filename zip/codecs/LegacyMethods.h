#pragma once
// The older ZIP methods: shrunk (1), reduced (2 to 5) and imploded (6). Each
// decodes the current entry from ReadNextByte through the work area's window
// and OutBuffer to FlushOutput, as Inflate does. Bad data gives a result other
// than legacyOk or simply wrong bytes; the caller's CRC test then
// rejects the entry. None reads past the entry's compressed bytes, and each
// stops once the data has run out. Exceptions of the pipe
// (its size check, read failures) pass through.
#include <cstdint>

#include "zip/codecs/WorkArea.h"

namespace kp {

enum : int {
  legacyOk = 0,
  legacyIncompleteTree = 1,      // explode: a tree whose codes do not fill the code space
  legacyOversubscribedTree = 2,  // explode: more codes than the code space holds
  legacyNoMemory = 3,            // explode: tables could not be allocated
  legacyBadTree = 4,             // explode: the bit lengths do not give 256 or 64 codes
  legacyBadData = 5,             // an invalid code, or the data ended early
};

// Method 1: dynamic LZW with partial clearing. Ends at the end of the
// compressed data, whatever the entry's size says.
int Unshrink(TCodecWorkArea& W);

// Methods 2 to 5: Factor is method - 1 (1 to 4). Ends after EntrySize bytes.
int Unreduce(TCodecWorkArea& W, int Factor);

// Method 6: BitFlag is the entry's general purpose flag (bit 1: 8K dictionary,
// bit 2: a literal tree is sent). Ends after EntrySize bytes. A bad tree
// stops it before anything is written.
int Explode(TCodecWorkArea& W, uint16_t BitFlag);

}  // namespace kp
