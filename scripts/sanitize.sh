#!/usr/bin/env bash
# make sanitize: first clang's thread-safety analysis (build-tsa: the locks'
# GUARDED_BY and REQUIRES annotations, platform/ThreadAnnotations.h, checked
# as errors); then the whole test suite under AddressSanitizer and UBSan, in
# its own build (build-asan); then the tests that run threads under
# ThreadSanitizer (build-tsan): the decode-ahead and the extraction driver
# that runs it, TThread, and the report worker and dialog. Any finding fails
# the run. SANITIZE_ONLY=tsa runs the first step alone.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTATION_WERROR=ON)

# Only the analysis is an error here: the build's other warnings are GCC's
# business (STATION_WERROR), and clang words some of them otherwise.
CC=clang CXX=clang++ cmake -S . -B build-tsa -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS="-Wthread-safety -Werror=thread-safety" >/dev/null
cmake --build build-tsa -j "$jobs" --target zip upd-unzip upd-7z
[ "${SANITIZE_ONLY:-}" = tsa ] && exit 0

cmake -S . -B build-asan "${flags[@]}" -DSTATION_SANITIZE=ON >/dev/null
cmake --build build-asan -j "$jobs"
# Leaks are looked for too; the few the libraries we load keep on purpose are
# named in scripts/lsan.supp.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
(cd build-asan && ctest -j "$jobs" --output-on-failure --timeout 900)

# The tests that start threads. The 7-Zip library and FLTK are not built with
# ThreadSanitizer: their own memory accesses go unseen, but their locks and
# threads are (TSan intercepts pthreads), and no suppression is needed.
tsan_targets=(test_zip test_rtl test_sevenzip test_report)
tsan_tests='ExtractDecryptAhead|ExtractDecryptLanes|ExtractDecodeAhead|ExtractDriver|Thread|ArchiveCheck|ReportTest'
cmake -S . -B build-tsan "${flags[@]}" -DSTATION_TSAN=ON >/dev/null
cmake --build build-tsan -j "$jobs" --target "${tsan_targets[@]}"
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/scripts/tsan.supp}
(cd build-tsan && ctest -j "$jobs" --output-on-failure --timeout 900 -R "$tsan_tests")
