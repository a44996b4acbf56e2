#!/usr/bin/env python3
"""A screen dump of xwd (ZPixmap, 24 or 32 bits a pixel) as a PNG, cut to the
windows on it: the rows and columns that differ from the root's background
colour (the top left pixel), with a small margin. Standard library only.

usage: xwd2png.py DUMP.xwd OUT.png
"""
import struct
import sys
import zlib


def read_xwd(data):
    fields = struct.unpack(">25I", data[:100])
    (header_size, _version, pixmap_format, depth, width, height, _xoffset, byte_order,
     _unit, _bit_order, _pad, bits_per_pixel, bytes_per_line, _visual_class,
     red_mask, green_mask, blue_mask, _bits_per_rgb, _colormap_entries, ncolors,
     _ww, _wh, _wx, _wy, _border) = fields
    if pixmap_format != 2 or bits_per_pixel not in (24, 32) or depth < 24:
        raise SystemExit("xwd2png: only 24-bit ZPixmap dumps are read (xwd of a 24-bit screen)")
    start = header_size + ncolors * 12
    step = bits_per_pixel // 8
    shifts = [(m & -m).bit_length() - 1 for m in (red_mask, green_mask, blue_mask)]
    rows = []
    for y in range(height):
        line = data[start + y * bytes_per_line:start + y * bytes_per_line + width * step]
        row = bytearray()
        for x in range(0, width * step, step):
            chunk = line[x:x + step]
            p = int.from_bytes(chunk, "little" if byte_order == 0 else "big")
            row += bytes(((p >> s) & 0xFF) for s in shifts)
        rows.append(bytes(row))
    return width, height, rows


def crop(width, height, rows, margin=8):
    background = rows[0][:3]
    used_rows = [y for y, r in enumerate(rows) if r != background * width]
    if not used_rows:
        return width, height, rows
    left, right = width, 0
    for y in used_rows:
        r = rows[y]
        for x in range(width):
            if r[3 * x:3 * x + 3] != background:
                left = min(left, x)
                break
        for x in range(width - 1, -1, -1):
            if r[3 * x:3 * x + 3] != background:
                right = max(right, x)
                break
    top, bottom = max(used_rows[0] - margin, 0), min(used_rows[-1] + margin, height - 1)
    left, right = max(left - margin, 0), min(right + margin, width - 1)
    return right - left + 1, bottom - top + 1, [r[3 * left:3 * (right + 1)] for r in rows[top:bottom + 1]]


def write_png(path, width, height, rows):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    raw = b"".join(b"\0" + r for r in rows)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip().splitlines()[-1])
    with open(sys.argv[1], "rb") as f:
        width, height, rows = read_xwd(f.read())
    write_png(sys.argv[2], *crop(width, height, rows))


if __name__ == "__main__":
    main()
