#!/usr/bin/env python3
"""corrupt_entry.py ARCHIVE NAME: flips one byte in the middle of entry NAME's
stored data (after its 12-byte encryption header), leaving every header intact,
so that only the entry's own check can tell."""
import struct
import sys
import zipfile

path, name = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(path) as z:
    info = z.getinfo(name)
with open(path, "r+b") as f:
    f.seek(info.header_offset)
    local = f.read(30)
    name_len, extra_len = struct.unpack("<HH", local[26:30])
    data = info.header_offset + 30 + name_len + extra_len
    at = data + 12 + (info.compress_size - 12) // 2
    f.seek(at)
    b = f.read(1)
    f.seek(at)
    f.write(bytes([b[0] ^ 0x5A]))
