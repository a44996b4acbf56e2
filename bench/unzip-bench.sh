#!/usr/bin/env bash
# upd-unzip against Debian's tools, on archives made here:
# - a ~150 MB update package made by `zip -P` (deflated, encrypted;
#   incompressible files end up stored) and the same files without encryption,
#   extracted by upd-unzip, `unzip` and `7z x`;
# - ~15,000 small files (text and program-like, 100 bytes to 40 KiB, in 150
#   directories), extracted by the same three and by `tar -x` from a tar of the
#   same files uncompressed;
# - 144 MiB of this machine's own text (/usr/share/doc, /usr/include) and
#   shared libraries, decoded and checked on one pinned core: `upd-unzip -t` of
#   the zip against `libdeflate-gunzip -c` and `igzip -d -c` of a gzip file
#   whose deflate data are the zip's, byte for byte (the figures differ from
#   machine to machine, as the files do).
# Each tool runs once per round, in alternating order, into a fresh directory;
# printed are each tool's median wall time with its spread (lowest and highest
# run), its median processor time (user and system, all threads), the median
# of upd-unzip's per-run ratios to each peer with their spread, and the peak
# memory. For the small files, upd-unzip's processor time shared out over the
# machine's cores is printed beside tar's wall time: no order of the work can
# make upd-unzip's wall time shorter than that share. The machine's load
# average is printed too: the figures mean little on a busy machine.
# Not a test: prints numbers. Usage: bench/unzip-bench.sh [BUILD_DIR] [RUNS]
# (RUNS defaults to 3; 5 or more for figures worth quoting.)
# Targets: extraction of the package and of the plain archive at most 0.40x the
# wall time of `7z x`, of the small files at most 0.60x `7z x` and 1.00x
# `tar -x`; on one core at most 1.00x `libdeflate-gunzip`; peak memory under
# 16 MiB; output identical to the sources.
set -euo pipefail
BUILD=${1:-build}
RUNS=${2:-3}
UPD=$(cd "$BUILD/bin" && pwd)/upd-unzip
[ -x "$UPD" ] || { echo "unzip-bench: $UPD not built" >&2; exit 1; }
for tool in zip unzip 7z tar taskset python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "unzip-bench: $tool is missing" >&2; exit 1; }
done

# Everything made here is kept between runs of the benchmark (it takes a while
# to make); the stamp names the package's generator, so a changed generator
# makes everything anew.
CACHE=${UNZIP_BENCH_CACHE:-/tmp/upd-unzip-bench}
STAMP=gen-v1
PW=HarborLanterns7351
PKG=$CACHE/package.zip
PLAIN=$CACHE/plain.zip
MANY=$CACHE/many.zip
MANY_TAR=$CACHE/many.tar
SET=$CACHE/single
SET_ZIP=$SET/set.zip
SET_GZ=$SET/set.gz

make_package() {  # the sources (text, packed and program-like files) and their zip -P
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
}

make_plain() {  # the same sources, not encrypted
  echo "unzip-bench: zip (no password) into $PLAIN"
  (cd "$CACHE/src" && zip -q -r "$PLAIN" .)
}

make_many() {  # ~15,000 small files and their zip
  rm -rf "$CACHE/many" "$MANY_TAR"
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
}

make_many_tar() {  # the small files again, as a plain tar for `tar -x` to unpack
  echo "unzip-bench: tar into $MANY_TAR"
  tar -cf "$MANY_TAR.part" -C "$CACHE/many" .
  mv "$MANY_TAR.part" "$MANY_TAR"
}

make_set() {  # text.dat and bin.dat, 72 MiB each, from this machine's own files
  rm -rf "$SET"
  mkdir -p "$SET"
  echo "unzip-bench: gathering text and shared libraries into $SET"
  python3 - "$SET" <<'PY'
import os, sys
out, mib = sys.argv[1], 72

def regular(paths):  # symlinks skipped, so that no file comes twice
    return (p for p in paths if os.path.isfile(p) and not os.path.islink(p))

def tree(top):  # every file below top, in a fixed order
    for root, dirs, names in os.walk(top):
        dirs.sort()
        yield from regular(os.path.join(root, name) for name in sorted(names))

def gather(name, paths, is_wanted):
    left = mib << 20
    with open(os.path.join(out, name), 'wb') as f:
        for path in paths:
            try:
                data = open(path, 'rb').read()
            except OSError:
                continue
            if not is_wanted(data):
                continue
            data = data[:left]
            f.write(data)
            left -= len(data)
            if left == 0:
                return
    sys.exit('unzip-bench: too few bytes on this machine for %s (%d MiB short)' % (name, (left >> 20) + 1))

gather('text.dat', (p for top in ('/usr/share/doc', '/usr/include') for p in tree(top)),
       lambda data: b'\0' not in data)  # a NUL byte: compressed or binary, not text
libs = '/usr/lib/x86_64-linux-gnu'
gather('bin.dat', regular(os.path.join(libs, n) for n in sorted(os.listdir(libs)) if '.so' in n),
       lambda data: data[:4] == b'\x7fELF')
PY
  (cd "$SET" && zip -q set.zip text.dat bin.dat)
  wrap_in_gzip
}

# The gzip file holds each zip entry's deflate data unchanged, as one gzip
# member per entry (RFC 1952 header, the entry's CRC-32 and length in the
# trailer), so that every decoder decodes exactly the same bits.
wrap_in_gzip() {
  python3 - "$SET_ZIP" "$SET_GZ.part" <<'PY'
import struct, sys, zipfile
archive, target = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(archive) as z, open(archive, 'rb') as raw, open(target, 'wb') as out:
    for entry in z.infolist():
        if entry.compress_type != zipfile.ZIP_DEFLATED or entry.flag_bits & 1:
            sys.exit('unzip-bench: %s is not plainly deflated' % entry.filename)
        raw.seek(entry.header_offset)
        local = raw.read(30)
        if local[:4] != b'PK\3\4':
            sys.exit('unzip-bench: no local header for %s' % entry.filename)
        name_len, extra_len = struct.unpack('<HH', local[26:30])
        raw.seek(entry.header_offset + 30 + name_len + extra_len)
        out.write(b'\x1f\x8b\x08\x00' + b'\0\0\0\0' + b'\x00\x03')  # deflate, no name, no time, Unix
        out.write(raw.read(entry.compress_size))
        out.write(struct.pack('<II', entry.CRC, entry.file_size & 0xffffffff))
PY
  mv "$SET_GZ.part" "$SET_GZ"
}

{ [ -f "$CACHE/$STAMP" ] && [ -f "$PKG" ]; } || make_package
[ -f "$PLAIN" ] || make_plain
[ -f "$MANY" ] || make_many
[ -f "$MANY_TAR" ] || make_many_tar
[ -f "$SET_GZ" ] || make_set
echo "unzip-bench: package $(( $(stat -c %s "$PKG") >> 20 )) MiB, $(du -sm "$CACHE/src" | cut -f1) MiB in" \
     "$(find "$CACHE/src" -type f | wc -l) files; many-files archive $(( $(stat -c %s "$MANY") >> 20 )) MiB," \
     "$(find "$CACHE/many" -type f | wc -l) files; single-core set $(( $(stat -c %s "$SET_ZIP") >> 20 )) MiB" \
     "zipped from $(( ($(stat -c %s "$SET/text.dat") + $(stat -c %s "$SET/bin.dat")) >> 20 )) MiB"

OUT=$(mktemp -d /tmp/unzip-bench-out-XXXXXX)
trap 'rm -rf "$OUT"' EXIT

# Runs a command with its output discarded; prints "seconds kilobytes cpu"
# (wall time to the millisecond, peak memory and the processor time of all its
# threads, user and system, from /usr/bin/time).
measure() {
  local start=$EPOCHREALTIME
  /usr/bin/time -f "%M %U %S" -o "$OUT/time" "$@" </dev/null >/dev/null 2>"$OUT/stderr" ||
    { echo "unzip-bench: failed: $*" >&2; cat "$OUT/stderr" >&2; exit 1; }
  local kb user sys
  read -r kb user sys <"$OUT/time"
  echo "$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f", b - a }') $kb" \
       "$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }')"
}

median() { tr ' ' '\n' | grep . | sort -g | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }
lowest() { tr ' ' '\n' | grep . | sort -g | head -1; }
highest() { tr ' ' '\n' | grep . | sort -g | tail -1; }

declare -A LABEL=([upd-unzip]="upd-unzip" [unzip]="unzip" [7z]="7z x" [tar]="tar -x"
                  [libdeflate]="libdeflate-gunzip" [igzip]="igzip -d")

# The runners: TOOL DEST; each runs TOOL once (output into the empty DEST) and
# prints "seconds kilobytes cpu".
extract_package() { extract "$1" "$PKG" "$PW" "$2"; }
extract_plain() { extract "$1" "$PLAIN" "" "$2"; }
extract_many() { extract "$1" "$MANY" "" "$2"; }
extract() {  # tool archive password destination
  local pw=()
  case $1 in
    upd-unzip) [ -n "$3" ] && pw=(-P "$3"); measure "$UPD" -q -r "${pw[@]}" -d "$4" "$2" ;;
    unzip)     [ -n "$3" ] && pw=(-P "$3"); measure unzip -q "${pw[@]}" "$2" -d "$4" ;;
    7z)        [ -n "$3" ] && pw=(-p"$3"); measure 7z x "${pw[@]}" -bso0 -bsp0 -o"$4" "$2" ;;
    tar)       measure tar -xf "$MANY_TAR" -C "$4" ;;
  esac
}
decode_pinned() {  # tool (nothing is written: -t checks, the gzip tools write to /dev/null)
  case $1 in
    upd-unzip)  measure taskset -c 0 "$UPD" -q -t "$SET_ZIP" ;;
    libdeflate) measure taskset -c 0 libdeflate-gunzip -c "$SET_GZ" ;;
    igzip)      measure taskset -c 0 igzip -d -c "$SET_GZ" ;;
  esac
}

# The checkers: TOOL DEST after the first run; each says whether the output
# was right. The peers are the yardsticks, so only upd-unzip's extraction is
# compared; upd-unzip -t checks the CRCs itself (measure stops on its failure),
# and the gzip file is decoded once more to compare with the sources.
same_as_sources() { [ "$1" != upd-unzip ] || diff -r -q "$CACHE/src" "$2" >/dev/null; }
same_as_many() { [ "$1" != upd-unzip ] || diff -r -q "$CACHE/many" "$2" >/dev/null; }
same_as_set() {
  case $1 in
    libdeflate) libdeflate-gunzip -c "$SET_GZ" | cmp -s - <(cat "$SET/text.dat" "$SET/bin.dat") ;;
    igzip)      igzip -d -c "$SET_GZ" | cmp -s - <(cat "$SET/text.dat" "$SET/bin.dat") ;;
  esac
}

# Races the tools (upd-unzip first) RUNS times, each round in alternating
# order so that no tool always runs after the same one; keeps each tool's wall
# times in WALLS, its processor times in CPUS, its peak memory in RSS and
# upd-unzip's per-run ratio to each peer in RATIOS, and prints them.
declare -A WALLS CPUS RSS RATIOS
race() {  # title runner checker tool...
  local title=$1 runner=$2 checker=$3
  shift 3
  local tools=("$@") order run t wall kb cpu
  WALLS=() CPUS=() RSS=() RATIOS=()
  for t in "${tools[@]}"; do WALLS[$t]=""; CPUS[$t]=""; RSS[$t]=0; RATIOS[$t]=""; done
  for run in $(seq 1 "$RUNS"); do
    order=("${tools[@]}")
    [ $((run % 2)) -eq 0 ] && mapfile -t order < <(printf '%s\n' "${tools[@]}" | tac)
    declare -A THIS=()
    for t in "${order[@]}"; do
      rm -rf "$OUT/dest"
      mkdir "$OUT/dest"
      read -r wall kb cpu < <("$runner" "$t" "$OUT/dest")
      THIS[$t]=$wall
      WALLS[$t]="${WALLS[$t]} $wall"
      CPUS[$t]="${CPUS[$t]} $cpu"
      [ "$kb" -gt "${RSS[$t]}" ] && RSS[$t]=$kb
      if [ "$run" -eq 1 ] && ! "$checker" "$t" "$OUT/dest"; then
        echo "unzip-bench: ${LABEL[$t]} gave a wrong output ($title)" >&2
        exit 1
      fi
    done
    rm -rf "$OUT/dest"
    for t in "${tools[@]:1}"; do
      RATIOS[$t]="${RATIOS[$t]} $(awk -v u="${THIS[upd-unzip]}" -v p="${THIS[$t]}" 'BEGIN { printf "%.3f", u / p }')"
    done
  done
  print_race "$title" "${tools[@]}"
}

print_race() {  # title tool...
  local title=$1 t
  shift
  echo
  echo "== $title ($RUNS runs, load average $(cut -d' ' -f1-3 /proc/loadavg))"
  printf '%-18s %12s %18s %11s %13s   %s\n' tool "median wall" "spread (low-high)" "median CPU" "peak RSS KiB" \
    "all runs (wall)"
  for t in "$@"; do
    printf '%-18s %12s %18s %11s %13s  %s\n' "${LABEL[$t]}" "$(echo "${WALLS[$t]}" | median)" \
      "$(echo "${WALLS[$t]}" | lowest)-$(echo "${WALLS[$t]}" | highest)" "$(echo "${CPUS[$t]}" | median)" \
      "${RSS[$t]}" "${WALLS[$t]}"
  done
  for t in "${@:2}"; do
    printf 'upd-unzip / %-18s %.2fx (runs %.2f-%.2f)\n' "${LABEL[$t]}:" "$(echo "${RATIOS[$t]}" | median)" \
      "$(echo "${RATIOS[$t]}" | lowest)" "$(echo "${RATIOS[$t]}" | highest)"
  done
}

goal_ratio() {  # peer most: upd-unzip's median ratio to the peer at most MOST
  awk -v r="$(echo "${RATIOS[$1]}" | median)" -v most="$2" -v peer="${LABEL[$1]}" 'BEGIN {
    printf "target: <= %.2fx of %s: %s\n", most, peer, (r <= most ? "met" : "missed") }'
}

cpu_share() {  # peer: upd-unzip's median processor time over the cores, beside the peer's median wall time
  awk -v c="$(echo "${CPUS[upd-unzip]}" | median)" -v n="$(nproc)" -v w="$(echo "${WALLS[$1]}" | median)" \
      -v peer="${LABEL[$1]}" 'BEGIN {
    printf "upd-unzip'"'"'s processor time %.2f s over %d cores: %.3f s at best; %s: %.3f s\n", c, n, c / n, peer, w }'
}

goal_memory() {  # upd-unzip's peak memory under 16 MiB
  awk -v m="${RSS[upd-unzip]}" 'BEGIN {
    printf "target: peak %.1f MiB < 16: %s\n", m / 1024, (m < 16384 ? "met" : "missed") }'
}

# The single-core race needs libdeflate's and ISA-L's command-line tools; it
# is left out (saying so) when libdeflate's is missing, and runs without igzip
# when only that one is.
pinned_tools() {
  local tools=(upd-unzip libdeflate igzip)
  if ! command -v libdeflate-gunzip >/dev/null; then
    echo "unzip-bench: libdeflate-gunzip is missing: the single-core race is skipped" \
         "(apt-get install libdeflate-tools isal)" >&2
    return
  fi
  if ! command -v igzip >/dev/null; then
    echo "unzip-bench: igzip is missing: the single-core race runs without it (apt-get install isal)" >&2
    tools=(upd-unzip libdeflate)
  fi
  echo "${tools[@]}"
}

echo "unzip-bench: load average $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores before the runs"
race "zip -P package, $(( $(stat -c %s "$PKG") >> 20 )) MiB" extract_package same_as_sources upd-unzip unzip 7z
goal_ratio 7z 0.40
goal_memory
race "the same, not encrypted, $(( $(stat -c %s "$PLAIN") >> 20 )) MiB" extract_plain same_as_sources upd-unzip unzip 7z
goal_ratio 7z 0.40
goal_memory
race "15,000 small files, $(( $(stat -c %s "$MANY") >> 20 )) MiB zipped" extract_many same_as_many upd-unzip unzip 7z tar
goal_ratio 7z 0.60
goal_ratio tar 1.00
cpu_share tar
goal_memory
PINNED=$(pinned_tools)
if [ -n "$PINNED" ]; then
  read -ra PINNED <<<"$PINNED"
  race "one pinned core: decode and check 144 MiB, $(( $(stat -c %s "$SET_ZIP") >> 20 )) MiB deflated" \
       decode_pinned same_as_set "${PINNED[@]}"
  goal_ratio libdeflate 1.00
  goal_memory
fi
