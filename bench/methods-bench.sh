#!/usr/bin/env bash
# upd-unzip against `7z x` on one ~100 MB file packed with each of the newer
# methods (Deflate64, BZip2, LZMA, XZ, Zstandard, and Deflate behind AES-256):
# whole-process wall time and peak memory of each, printed with the ratio.
# Not a test: prints numbers. Usage: bench/methods-bench.sh [BUILD_DIR] [RUNS]
# No speed target (7-Zip decodes BZip2 on several threads; the libraries are
# what they are); peak memory under 16 MiB except where a dictionary needs more.
set -euo pipefail
BUILD=${1:-build}
RUNS=${2:-1}
UPD=$(cd "$BUILD/bin" && pwd)/upd-unzip
SRC_DIR=$(cd "$(dirname "$0")/.." && pwd)
[ -x "$UPD" ] || { echo "methods-bench: $UPD not built" >&2; exit 1; }
for tool in 7z xz zstd python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "methods-bench: $tool is missing" >&2; exit 1; }
done

# The archives are kept between runs (they take a while to make); the stamp
# names the generator, so a changed generator makes new ones.
CACHE=${METHODS_BENCH_CACHE:-/tmp/upd-methods-bench}
STAMP=gen-v1
PW=HarborLanterns7351
METHODS="deflate64 bzip2 lzma xz zstd aes256"
if [ ! -f "$CACHE/$STAMP" ]; then
  rm -rf "$CACHE"
  mkdir -p "$CACHE/src"
  echo "methods-bench: generating the 100 MB file"
  python3 - "$CACHE/src/data.bin" <<'PY'
import random, sys
r = random.Random(20261212)
words = ('pump tank nozzle shift receipt litre price card cash fuel diesel grade '
         'station operator report journal total volume counter error status ok').split()
# Text-like, table-like and random pieces of 64 KiB, mixed in a fixed order.
text = '\r\n'.join(' '.join(r.choices(words, k=9)) + ' %d' % r.randrange(10**6) for _ in range(120000)).encode()
pieces = [text[i:i + 65536] for i in range(0, len(text) - 65536, 65536)]
table = bytes(r.randrange(0, 40) for _ in range(65536))
with open(sys.argv[1], 'wb') as f:
    for i in range(1600):  # 100 MiB
        k = r.random()
        f.write(r.choice(pieces) if k < 0.7 else table if k < 0.85 else r.randbytes(65536))
PY
  cd "$CACHE/src"
  echo "methods-bench: packing"
  7z a -bd -tzip -mm=Deflate64 -mx=5 ../deflate64.zip data.bin >/dev/null
  7z a -bd -tzip -mm=BZip2 -mx=5 ../bzip2.zip data.bin >/dev/null
  7z a -bd -tzip -mm=LZMA -mx=5 ../lzma.zip data.bin >/dev/null
  7z a -bd -tzip -mm=Deflate -mx=5 -mem=AES256 -p"$PW" ../aes256.zip data.bin >/dev/null
  xz -T1 -6 -c data.bin > data.xz
  zstd -q -3 -c data.bin > data.zst
  python3 - <<PY
import sys
sys.path.insert(0, '$SRC_DIR/tests/fixtures/extract')
from rawzip import entry, build
plain = open('data.bin', 'rb').read()
build('../xz.zip', [entry('data.bin', open('data.xz', 'rb').read(), method=95, plain=plain)])
build('../zstd.zip', [entry('data.bin', open('data.zst', 'rb').read(), method=93, plain=plain)])
PY
  rm -f data.xz data.zst
  cd - >/dev/null
  touch "$CACHE/$STAMP"
fi

OUT=$(mktemp -d /tmp/methods-bench-out-XXXXXX)
trap 'rm -rf "$OUT"' EXIT

# Runs a command under /usr/bin/time; prints "seconds kilobytes".
measure() {
  /usr/bin/time -f "%e %M" -o "$OUT/time" "$@" </dev/null >/dev/null 2>"$OUT/stderr" ||
    { echo "methods-bench: failed: $*" >&2; cat "$OUT/stderr" >&2; exit 1; }
  cat "$OUT/time"
}

printf '%-10s %9s %9s %7s %12s %12s\n' method "upd s" "7z s" ratio "upd KiB" "7z KiB"
for m in $METHODS; do
  zip=$CACHE/$m.zip
  best_u=""; best_z=""; rss_u=0; rss_z=0
  for run in $(seq 1 "$RUNS"); do
    rm -rf "$OUT/u" "$OUT/z"
    read -r wu ku < <(measure "$UPD" -q -P "$PW" -d "$OUT/u" "$zip")
    cmp -s "$OUT/u/data.bin" "$CACHE/src/data.bin" || { echo "methods-bench: $m: upd-unzip output differs" >&2; exit 1; }
    rm -rf "$OUT/u"
    read -r wz kz < <(measure 7z x -p"$PW" -bso0 -bsp0 -o"$OUT/z" "$zip")
    rm -rf "$OUT/z"
    [ -z "$best_u" ] || awk -v a="$wu" -v b="$best_u" 'BEGIN { exit !(a < b) }' && best_u=$wu
    [ -z "$best_z" ] || awk -v a="$wz" -v b="$best_z" 'BEGIN { exit !(a < b) }' && best_z=$wz
    [ "$ku" -gt "$rss_u" ] && rss_u=$ku
    [ "$kz" -gt "$rss_z" ] && rss_z=$kz
  done
  awk -v m="$m" -v u="$best_u" -v z="$best_z" -v ku="$rss_u" -v kz="$rss_z" \
      'BEGIN { printf "%-10s %9.2f %9.2f %6.2fx %12d %12d\n", m, u, z, u / z, ku, kz }'
done
echo "methods-bench: wall times are the best of $RUNS run(s); memory is the largest peak RSS"
