#pragma once
// Names an entry may not be extracted under. A name becomes a file only when
// Windows itself would accept it and every character survives the trip into
// the ANSI code page: otherwise two different entries could land on one file
// (日本.txt and 中文.txt both read "??.txt"), or control characters would
// reach file names and terminals. Internal to the ZIP reader.
#include "zip/kpZipObj.h"

namespace kp {

// Why Entry's name may not become a file or directory here; empty when it may.
AnsiString NameRefusal(const TZipHeaderInfo& Entry);
// The stored name for a message, in ANSI: control characters as ^X (as unzip
// shows them), characters without an ANSI form as <U+XXXX>, bytes that are
// no UTF-8 as <xHH>; '/' as stored.
AnsiString EscapedStoredName(const TZipHeaderInfo& Entry);

}  // namespace kp
