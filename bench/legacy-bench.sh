#!/usr/bin/env bash
# upd-unzip against `unzip` on shrunk and imploded entries: an archive of a few
# tens of MB made of the shrunk and imploded entries of tests/fixtures/legacy,
# their local and central records copied again and again under new names (the
# fixtures themselves are too small to measure more than start-up). Whole-
# process wall time (median, with the fastest and slowest run) and peak memory
# (largest) over alternating runs into fresh directories, printed with the ratio.
# Not a test: prints numbers. Usage: bench/legacy-bench.sh [BUILD_DIR] [RUNS]
# Target: upd-unzip at most 1.0x the wall time of unzip.
set -euo pipefail
BUILD=${1:-build}
RUNS=${2:-5}
UPD=$(cd "$BUILD/bin" && pwd)/upd-unzip
FIXTURES=$(cd "$(dirname "$0")/../tests/fixtures/legacy" && pwd)
[ -x "$UPD" ] || { echo "legacy-bench: $UPD not built" >&2; exit 1; }
for tool in unzip python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "legacy-bench: $tool is missing" >&2; exit 1; }
done

WORK=$(mktemp -d /tmp/legacy-bench-XXXXXX)
trap 'rm -rf "$WORK"' EXIT
ARCHIVE=$WORK/legacy.zip

python3 - "$FIXTURES" "$ARCHIVE" <<'PY'
import os, struct, sys, zipfile
fixtures, target = sys.argv[1], sys.argv[2]
ROUNDS = 40

# (local record without its name, name, central record without its name) of
# every shrunk and imploded entry.
records = []
for archive in sorted(os.listdir(fixtures)):
    if not archive.lower().endswith('.zip'):
        continue
    path = os.path.join(fixtures, archive)
    data = open(path, 'rb').read()
    for i in zipfile.ZipFile(path).infolist():
        if i.compress_type not in (1, 6) or i.flag_bits & 0x08:
            continue
        o = i.header_offset
        n, m = struct.unpack('<HH', data[o + 26:o + 30])
        local = data[o:o + 30], data[o + 30 + n:o + 30 + n + m + i.compress_size]  # header, extra + data
        records.append((local, i.filename.encode('ascii'), i.extra, i.compress_type))

out = open(target, 'wb')
central = bytearray()
count = 0
for r in range(ROUNDS):
    for k, ((header, rest), name, extra, method) in enumerate(records):
        # One directory per round (a directory of thousands of files would
        # measure name look-ups more than decoding); numbered, since names are
        # compared without regard to case.
        new_name = b'r%02d/%03d-%s' % (r, k, name)
        offset = out.tell()
        out.write(header[:26] + struct.pack('<H', len(new_name)) + header[28:30] + new_name + rest)
        version, flag, method, time, date, crc, csize, usize = struct.unpack('<HHHHHIII', header[4:26])
        central += struct.pack('<IHHHHHHIIIHHHHHII', 0x02014B50, 20, version, flag, method, time, date,
                               crc, csize, usize, len(new_name), 0, 0, 0, 0, 0o100644 << 16, offset)
        central += new_name
        count += 1
start = out.tell()
out.write(central)
out.write(struct.pack('<IHHHHIIH', 0x06054B50, 0, 0, count, count, len(central), start, 0))
out.close()
print('legacy-bench: %d entries (%d shrunk or imploded, %d times)' % (count, len(records), ROUNDS))
PY
unzip -Z1 "$ARCHIVE" >/dev/null
echo "legacy-bench: archive $(( $(stat -c %s "$ARCHIVE") >> 20 )) MiB," \
     "$(( $(unzip -Zt "$ARCHIVE" | awk '{print $3}') >> 20 )) MiB unpacked"

# Runs a command under /usr/bin/time; prints "seconds kilobytes user system".
measure() {
  /usr/bin/time -f "%e %M %U %S" -o "$WORK/time" "$@" </dev/null >/dev/null 2>"$WORK/stderr" ||
    { echo "legacy-bench: failed: $*" >&2; cat "$WORK/stderr" >&2; exit 1; }
  cat "$WORK/time"
}

run_tool() {  # name destination
  case $1 in
    upd-unzip) measure "$UPD" -q -r -d "$2" "$ARCHIVE" ;;
    unzip)     measure unzip -q "$ARCHIVE" -d "$2" ;;
  esac
}

TOOLS="upd-unzip unzip"
declare -A WALLS RSS USER SYS
for t in $TOOLS; do WALLS[$t]=""; RSS[$t]=0; USER[$t]=""; SYS[$t]=""; done
for run in $(seq 1 "$RUNS"); do
  # Alternate the order so that neither tool always runs after the other.
  order=$TOOLS
  [ $((run % 2)) -eq 0 ] && order="unzip upd-unzip"
  for t in $order; do
    dest=$WORK/out-$t
    rm -rf "$dest"
    read -r wall kb user sys < <(run_tool "$t" "$dest")
    WALLS[$t]="${WALLS[$t]} $wall"
    USER[$t]="${USER[$t]} $user"
    SYS[$t]="${SYS[$t]} $sys"
    [ "$kb" -gt "${RSS[$t]}" ] && RSS[$t]=$kb
  done
  if [ "$run" -eq 1 ]; then
    diff -r -q "$WORK/out-unzip" "$WORK/out-upd-unzip" >/dev/null ||
      { echo "legacy-bench: upd-unzip output differs from unzip's" >&2; exit 1; }
  fi
  rm -rf "$WORK"/out-*
  echo "legacy-bench: run $run of $RUNS done"
done

median() { tr ' ' '\n' | grep . | sort -g | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }
spread() { tr ' ' '\n' | grep . | sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { print lo "-" hi }'; }
declare -A MED
# User and system time tell decoding from the work of creating the files.
printf '%-10s %14s %12s %8s %8s %14s\n' tool "median wall s" "min-max s" "user s" "sys s" "peak RSS KiB"
for t in $TOOLS; do
  MED[$t]=$(echo "${WALLS[$t]}" | median)
  printf '%-10s %14s %12s %8s %8s %14s\n' "$t" "${MED[$t]}" "$(echo "${WALLS[$t]}" | spread)" \
         "$(echo "${USER[$t]}" | median)" "$(echo "${SYS[$t]}" | median)" "${RSS[$t]}"
done
awk -v u="${MED[upd-unzip]}" -v z="${MED[unzip]}" 'BEGIN {
  printf "upd-unzip / unzip: %.2fx wall; target <= 1.00x: %s\n", u / z, (u <= z ? "met" : "missed")
}'
