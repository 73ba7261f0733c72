#!/usr/bin/env bash
# Builds the fuzz targets (fuzz/) with clang 14, AddressSanitizer and UndefinedBehaviorSanitizer,
# and runs each for a fixed time on its seed corpus (fuzz/corpus/<target>) plus what earlier runs
# found. A finding (a crash, a sanitizer report, a leak, an input that takes a minute, a broken
# property) fails the run; its input is kept in the build folder's findings/.
#
#   scripts/fuzz.sh [seconds per target (default 10)] [target ...]
#
# CI runs it with the default; for a longer hunt give more seconds (and, say, TUVELA_FUZZ_JOBS=4
# to run that many targets at once).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-10}"
shift || true
build="${TUVELA_FUZZ_BUILD:-$here/build-fuzz}"
jobs="${TUVELA_FUZZ_JOBS:-1}"

bash "$here/scripts/deps.sh"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
  -DTUVELA_FUZZ=ON -DTUVELA_TESTS=OFF -DTUVELA_BENCH=OFF
# Every library and program builds with clang too; the targets are among them.
cmake --build "$build" --parallel "${TUVELA_BUILD_JOBS:-$(nproc)}"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for seeds in "$here"/fuzz/corpus/*/; do targets+=("$(basename "$seeds")"); done
fi

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:symbolize=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$here/fuzz/leaks.supp:print_suppressions=0}"
export QT_QPA_PLATFORM=offscreen
mkdir -p "$build/findings" "$build/logs"

run() {
  local target="$1" work="$build/corpus/$1" log="$build/logs/$1.log" extra=()
  mkdir -p "$work"
  # A brain writes its replies on threads of their own, which may still be at work when one input
  # ends: leaks are looked for once, at the end of the run, when they are done.
  case "$target" in *_lines) extra=(-detect_leaks=0) ;; esac
  if "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=4096 -print_final_stats=1 \
       "${extra[@]}" -artifact_prefix="$build/findings/$target-" "$work" "$here/fuzz/corpus/$target" >"$log" 2>&1; then
    echo "fuzz $target: $(grep -o 'number_of_executed_units: [0-9]*' "$log" | grep -o '[0-9]*$') runs, no finding"
  else
    echo "fuzz $target: FINDING (see $log)"
    grep -E "ERROR|runtime error|property broken|SUMMARY|Test unit written" "$log" | head -20
    return 1
  fi
}

failed=0
running=0
pids=()
names=()
for target in "${targets[@]}"; do
  run "$target" &
  pids+=($!)
  names+=("$target")
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait "${pids[0]}" || failed=$((failed + 1))
    pids=("${pids[@]:1}")
    running=$((running - 1))
  fi
done
for pid in "${pids[@]}"; do wait "$pid" || failed=$((failed + 1)); done
if [ "$failed" -ne 0 ]; then
  echo "fuzz: $failed target(s) found something"
  exit 1
fi
echo "fuzz: no finding"
