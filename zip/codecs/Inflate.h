#pragma once
// Inflate: decodes a deflated entry (method 8, RFC 1951) from ReadNextByte
// into the work area's window and on through FlushWindow / FlushOutput.
//
// The window, a rule the ZIP reader's decode-ahead relies on when it replays
// an entry decoded on another thread: the work area's Window has WindowSize
// (64 KiB) bytes; inflate uses the first 32 KiB as its ring and Deflate64 all
// of them. Output byte n of an entry (n counted from 0 for each entry: the
// write position starts at 0) is at Window[n mod ring size] until it is
// overwritten, so that after an entry its last ring's worth of output lies
// there, and nothing else of the entry. This matters because a distance is
// not checked against the data produced so far: only a malformed entry, whose
// distance reaches before its own first byte, reads what the entry before it
// left, and a replay that lays each entry's tail out by this rule gives such
// an entry the very bytes decoding in place would. A stored entry leaves the
// window alone; the older methods use it as they need (see their files).
#include "zip/codecs/WorkArea.h"

namespace kp {

enum : int {
  inflateOk = 0,
  inflateBadData = 1,     // bad stored length, code lengths, codes or code sets
  inflateBadBlock = 2,    // block type 3
  inflateNoMemory = 3,    // the tables could not be allocated; the caller tells the user
};

// Decodes the current entry. On an error, decoding stops at once and nothing
// more is written for the entry (the CRC test then rejects it); the result
// tells which error. Exceptions of the pipe (its size check, read
// failures) pass through with every table released.
int Inflate(TCodecWorkArea& W);
// The same for Deflate64 (method 9): a 64 KiB window and the longer lengths
// and distances of that variant.
int Inflate64(TCodecWorkArea& W);

// Inflate's fast loop uses BMI2's bit instructions where the processor has
// them. Tests turn that off and on again to run both builds of the loop;
// false (and no change) when asked for BMI2 the processor lacks. Not to be
// called while another thread inflates.
bool SetInflateBmi2(bool Use);

}  // namespace kp
