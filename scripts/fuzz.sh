#!/usr/bin/env bash
# Runs every fuzz target of BUILD (made by `make fuzz`) for SECONDS each, at
# the lowest priority, on its corpus BUILD/fuzz-work/corpus/TARGET, seeded
# from inputs made here (fuzz/make_seeds.py) and from the regression inputs
# kept in fuzz/regressions/TARGET/. A finding stops the run with the input
# saved as BUILD/fuzz-work/TARGET-crash-... (add it to fuzz/regressions/).
# The targets are those fuzz/CMakeLists.txt lists (BUILD/fuzz-targets.txt);
# FUZZ_TARGETS picks some of them.
# SECONDS 0 only replays the inputs, without mutating them: the same result
# every time, which is what CI wants.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-fuzz}
seconds=${2:-60}
targets=${FUZZ_TARGETS:-$(cat "$build/fuzz-targets.txt")}
work=$build/fuzz-work
rm -rf "$work/seeds"
python3 fuzz/make_seeds.py "$work/seeds"
# The process-wide lists of the ZIP reader live until exit: no leak.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
for t in $targets; do
  corpus=$work/corpus/$t
  mkdir -p "$corpus"
  dirs=("$corpus")
  for d in "$work/seeds/$t" "fuzz/regressions/$t"; do
    [ -d "$d" ] && dirs+=("$d")
  done
  if [ "$seconds" -eq 0 ]; then
    echo "fuzz: $t replays its seeds and regression inputs"
    mode=(-runs=0)
  else
    echo "fuzz: $t for ${seconds}s"
    mode=(-max_total_time="$seconds")
  fi
  nice -n 19 "$build/bin/$t" "${mode[@]}" -timeout=30 -rss_limit_mb=2048 -max_len=100000 \
    -artifact_prefix="$work/$t-" -print_final_stats=1 "${dirs[@]}" 2>&1 | tail -n 12
  [ "${PIPESTATUS[0]}" -eq 0 ] || { echo "fuzz: $t found a problem (see $work/)"; exit 1; }
done
