#!/usr/bin/env bash
# station-host install-update on a package of many small files: FILES (default
# 3000) files of 10 to 2000 bytes, each listed in the manifest with all six
# keys, installed over a queue that already holds as many entries. Printed:
# the median wall time, CPU time (user + system) and the time spent waiting,
# mostly for the disk, since every moved file and the queue are synced before
# the queue names them. The machine's load average is printed before and
# after: the figures mean little on a busy machine.
# Not a test: prints numbers. Usage: bench/install-bench.sh [BUILD_DIR] [RUNS] [FILES]
# Target: CPU time under 1 s for 3000 files (reading the manifest and writing
# the queue grow with the number of files, not with its square).
set -euo pipefail
BUILD=${1:-build}
RUNS=${2:-3}
FILES=${3:-3000}
HOST=$(cd "$BUILD/bin" && pwd)/station-host
[ -x "$HOST" ] || { echo "install-bench: $HOST not built" >&2; exit 1; }
for tool in zip python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "install-bench: $tool is missing" >&2; exit 1; }
done

WORK=$(mktemp -d /tmp/install-bench.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/src"
python3 - "$WORK" "$FILES" <<'PY'
import os, random, sys
work, n = sys.argv[1], int(sys.argv[2])
r = random.Random(20261213)
manifest = ['[ExeFiles]', 'Count=%d' % (n + 1)]
queue = ['[FILES]'] + ['old%d.dll=' % i for i in range(n)]
for i in range(n):
    name = 'f%05d.dll' % i
    with open(os.path.join(work, 'src', name), 'wb') as f:
        f.write(r.randbytes(r.randrange(10, 2000)))
    manifest += ['File%d=bin\\%s' % (i, name), 'CDir%d=C:\\KORA\\Bin' % i, 'SDir%d=<none>' % i,
                 'MDir%d=<none>' % i, 'Execute%d=%d' % (i, i % 2), 'Params%d=%d' % (i, i)]
for i in range(n):
    queue += ['[old%d.dll]' % i, 'CDir=C:\\KORA', 'SDir=<none>', 'MDir=<none>', 'Execute=0', 'Params=0']
with open(os.path.join(work, 'src', 'FILES.ini'), 'w', newline='') as f:
    f.write('\r\n'.join(manifest) + '\r\n')
with open(os.path.join(work, 'queue.ini'), 'w', newline='') as f:
    f.write('\r\n'.join(queue) + '\r\n')
PY
(cd "$WORK/src" && zip -q -P HarborLanterns7351 ../package.Ov9 ./*)

echo "install-bench: load average $(cut -d' ' -f1-3 /proc/loadavg)"
results=()
for run in $(seq "$RUNS"); do
  drive="$WORK/drive$run"
  mkdir -p "$drive/KORA/Update"
  cp "$WORK/queue.ini" "$drive/KORA/Update/MirsalUpdate.ini"
  STATION_DRIVE_C="$drive" /usr/bin/time -f "%e %U %S" -o "$WORK/time$run" \
    "$HOST" install-update "$WORK/package.Ov9" >/dev/null
  results+=("$(cat "$WORK/time$run")")
  rm -rf "$drive"
done
printf '%s\n' "${results[@]}" | python3 -c "
import statistics, sys
rows = [tuple(map(float, l.split())) for l in sys.stdin if l.strip()]
wall = statistics.median(r[0] for r in rows)
cpu = statistics.median(r[1] + r[2] for r in rows)
print('install-bench: $FILES files, %d runs: wall %.2f s, CPU %.2f s, waiting %.2f s (medians)'
      % (len(rows), wall, cpu, max(wall - cpu, 0)))
"
echo "install-bench: load average $(cut -d' ' -f1-3 /proc/loadavg)"
