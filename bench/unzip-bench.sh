#!/usr/bin/env bash
# upd-unzip against `unzip` and `7z x` on three archives made here: a ~150 MB
# update package made by `zip -P` (deflated, encrypted; incompressible files
# end up stored), the same files without encryption, and ~15,000 small files
# (text and program-like, 100 bytes to 40 KiB, in 150 directories). For each
# archive the three tools run one after the other, in alternating order, into
# fresh directories; printed are each tool's median wall time with its spread
# (lowest and highest run), the median of upd-unzip's per-run ratios to each
# peer with their spread, and the peak memory. The machine's load average is
# printed before and after: the figures mean little on a busy machine.
# Not a test: prints numbers. Usage: bench/unzip-bench.sh [BUILD_DIR] [RUNS]
# (RUNS defaults to 3; 5 or more for figures worth quoting.)
# Targets: upd-unzip at most 0.6x the wall time of `7z x` on each archive,
# peak memory under 16 MiB, output identical to the sources.
set -euo pipefail
BUILD=${1:-build}
RUNS=${2:-3}
UPD=$(cd "$BUILD/bin" && pwd)/upd-unzip
[ -x "$UPD" ] || { echo "unzip-bench: $UPD not built" >&2; exit 1; }
for tool in zip unzip 7z python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "unzip-bench: $tool is missing" >&2; exit 1; }
done

# The package is kept between runs of the benchmark (it takes a while to make);
# the stamp names the generator, so a changed generator makes a new one.
CACHE=${UNZIP_BENCH_CACHE:-/tmp/upd-unzip-bench}
STAMP=gen-v1
PW=HarborLanterns7351
PKG=$CACHE/package.zip
if [ ! -f "$CACHE/$STAMP" ] || [ ! -f "$PKG" ]; then
  rm -rf "$CACHE"
  mkdir -p "$CACHE/src"
  echo "unzip-bench: generating the sources in $CACHE/src"
  python3 - "$CACHE/src" <<'PY'
import os, random, sys
root = sys.argv[1]
r = random.Random(20240611)
words = ('pump tank nozzle shift receipt litre price card cash fuel diesel grade '
         'station operator report journal total volume counter error status ok').split()

def text(n):  # log and configuration-like lines
    out, size = [], 0
    while size < n:
        line = '%08d %s %s=%d %s %.2f\r\n' % (size, r.choice(words), r.choice(words),
                                              r.randrange(1000), ' '.join(r.choices(words, k=6)),
                                              r.random() * 1000)
        out.append(line)
        size += len(line)
    return ''.join(out).encode()[:n]

def packed(n):  # already compressed: images, archives, media
    return r.randbytes(n)

def program(n):  # executables and data files: repeated blocks, tables, padding
    blocks = [r.randbytes(r.randrange(16, 256)) for _ in range(64)]
    out, size = bytearray(), 0
    while size < n:
        kind = r.random()
        if kind < 0.6:
            b = r.choice(blocks)
        elif kind < 0.8:
            b = bytes(r.randrange(0, 32) for _ in range(r.randrange(8, 64)))
        else:
            b = b'\0' * r.randrange(16, 512)
        out += b
        size += len(b)
    return bytes(out[:n])

kinds = [('txt', text, 100), ('dat', packed, 110), ('bin', program, 60)]  # MiB each
count = 0
for ext, make, mib in kinds:
    left = mib << 20
    i = 0
    while left > 0:
        n = min(left, int(2 ** r.uniform(10, 22.5)))  # 1 KiB .. ~6 MiB
        d = os.path.join(root, ext, 'd%02d' % (i % 12))
        os.makedirs(d, exist_ok=True)
        with open(os.path.join(d, 'f%04d.%s' % (i, ext)), 'wb') as f:
            f.write(make(n))
        left -= n
        i += 1
        count += 1
print('unzip-bench: %d files' % count)
PY
  echo "unzip-bench: zip -P into $PKG"
  (cd "$CACHE/src" && zip -q -r -P "$PW" "$PKG" .)
  touch "$CACHE/$STAMP"
fi
PLAIN=$CACHE/plain.zip
if [ ! -f "$PLAIN" ]; then
  echo "unzip-bench: zip (no password) into $PLAIN"
  (cd "$CACHE/src" && zip -q -r "$PLAIN" .)
fi
MANY=$CACHE/many.zip
if [ ! -f "$MANY" ]; then
  rm -rf "$CACHE/many"
  mkdir -p "$CACHE/many"
  echo "unzip-bench: generating ~15,000 small files in $CACHE/many"
  python3 - "$CACHE/many" <<'PY'
import os, random, sys
root = sys.argv[1]
r = random.Random(16)
words = ('include define struct return static const unsigned int char void if else for while '
         'pump tank nozzle price litre total counter status').split()
for i in range(15000):
    d = os.path.join(root, 'p%02d' % (i % 30), 'q%d' % (i % 5))
    os.makedirs(d, exist_ok=True)
    n = int(2 ** r.uniform(6.6, 15.3))  # 100 bytes .. 40 KiB
    if i % 10 == 9:  # now and then a binary one
        data = bytes(r.randrange(0, 40) for _ in range(n))
    else:
        lines, size = [], 0
        while size < n:
            line = '  %s %s_%d = %d; /* %s */\n' % (r.choice(words), r.choice(words), r.randrange(500),
                                                  r.randrange(1 << 16), ' '.join(r.choices(words, k=4)))
            lines.append(line)
            size += len(line)
        data = ''.join(lines).encode()[:n]
    with open(os.path.join(d, 'f%05d.%s' % (i, 'bin' if i % 10 == 9 else 'h')), 'wb') as f:
        f.write(data)
PY
  echo "unzip-bench: zip into $MANY"
  (cd "$CACHE/many" && zip -q -r "$MANY" .)
fi
echo "unzip-bench: package $(( $(stat -c %s "$PKG") >> 20 )) MiB, $(du -sm "$CACHE/src" | cut -f1) MiB in" \
     "$(find "$CACHE/src" -type f | wc -l) files; many-files archive $(( $(stat -c %s "$MANY") >> 20 )) MiB," \
     "$(find "$CACHE/many" -type f | wc -l) files"

OUT=$(mktemp -d /tmp/unzip-bench-out-XXXXXX)
trap 'rm -rf "$OUT"' EXIT

# Runs a command under /usr/bin/time; prints "seconds kilobytes".
measure() {
  /usr/bin/time -f "%e %M" -o "$OUT/time" "$@" </dev/null >/dev/null 2>"$OUT/stderr" ||
    { echo "unzip-bench: failed: $*" >&2; cat "$OUT/stderr" >&2; exit 1; }
  cat "$OUT/time"
}

run_tool() {  # name archive password destination
  local pw=()
  case $1 in
    upd-unzip) [ -n "$3" ] && pw=(-P "$3"); measure "$UPD" -q -r "${pw[@]}" -d "$4" "$2" ;;
    unzip)     [ -n "$3" ] && pw=(-P "$3"); measure unzip -q "${pw[@]}" "$2" -d "$4" ;;
    7z)        [ -n "$3" ] && pw=(-p"$3"); measure 7z x "${pw[@]}" -bso0 -bsp0 -o"$4" "$2" ;;
  esac
}

median() { tr ' ' '\n' | grep . | sort -g | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }
lowest() { tr ' ' '\n' | grep . | sort -g | head -1; }
highest() { tr ' ' '\n' | grep . | sort -g | tail -1; }

TOOLS="upd-unzip unzip 7z"
bench_archive() {  # title archive password sources
  local title=$1 archive=$2 password=$3 sources=$4
  declare -A WALLS RSS
  local R7="" RUN=""
  for t in $TOOLS; do WALLS[$t]=""; RSS[$t]=0; done
  for run in $(seq 1 "$RUNS"); do
    # Alternate the order so that no tool always runs after the same one.
    local order=$TOOLS
    [ $((run % 2)) -eq 0 ] && order="7z unzip upd-unzip"
    declare -A THIS
    for t in $order; do
      local dest=$OUT/$t
      rm -rf "$dest"
      read -r wall kb < <(run_tool "$t" "$archive" "$password" "$dest")
      THIS[$t]=$wall
      WALLS[$t]="${WALLS[$t]} $wall"
      [ "$kb" -gt "${RSS[$t]}" ] && RSS[$t]=$kb
      if [ "$run" -eq 1 ] && [ "$t" = upd-unzip ]; then
        diff -r -q "$sources" "$dest" >/dev/null || { echo "unzip-bench: upd-unzip output differs" >&2; exit 1; }
      fi
      rm -rf "$dest"
    done
    R7="$R7 $(awk -v u="${THIS[upd-unzip]}" -v z="${THIS[7z]}" 'BEGIN { printf "%.3f", u / z }')"
    RUN="$RUN $(awk -v u="${THIS[upd-unzip]}" -v z="${THIS[unzip]}" 'BEGIN { printf "%.3f", u / z }')"
  done
  echo
  echo "== $title ($(( $(stat -c %s "$archive") >> 20 )) MiB, $RUNS runs, load average $(cut -d' ' -f1-3 /proc/loadavg))"
  printf '%-10s %12s %18s %13s   %s\n' tool "median wall" "spread (low-high)" "peak RSS KiB" "all runs"
  for t in $TOOLS; do
    printf '%-10s %12s %18s %13s  %s\n' "$t" "$(echo "${WALLS[$t]}" | median)" \
      "$(echo "${WALLS[$t]}" | lowest)-$(echo "${WALLS[$t]}" | highest)" "${RSS[$t]}" "${WALLS[$t]}"
  done
  local m7 mun
  m7=$(echo "$R7" | median)
  mun=$(echo "$RUN" | median)
  printf 'upd-unzip / 7z x:  %.2fx (runs %.2f-%.2f)\n' "$m7" "$(echo "$R7" | lowest)" "$(echo "$R7" | highest)"
  printf 'upd-unzip / unzip: %.2fx (runs %.2f-%.2f)\n' "$mun" "$(echo "$RUN" | lowest)" "$(echo "$RUN" | highest)"
  awk -v r="$m7" -v m="${RSS[upd-unzip]}" 'BEGIN {
    printf "target: <= 0.60x of 7z x: %s; peak %.1f MiB (target < 16): %s\n",
           (r <= 0.6 ? "met" : "missed"), m / 1024, (m < 16384 ? "met" : "missed") }'
}

echo "unzip-bench: load average $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores before the runs"
bench_archive "zip -P package" "$PKG" "$PW" "$CACHE/src"
bench_archive "the same, not encrypted" "$PLAIN" "" "$CACHE/src"
bench_archive "15,000 small files" "$MANY" "" "$CACHE/many"
