#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer in its own folder and runs
# the whole test suite under them on the private test desktop. Any finding fails the test that
# made it. (CI runs this after the usual build; see .ci/run.)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/scripts/deps.sh"
build="${TUVELA_SANITIZE_BUILD:-$here/build-sanitize}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTUVELA_SANITIZE=ON -DTUVELA_BENCH=OFF
cmake --build "$build" --parallel "$(nproc)"
cd "$build"
# Memory errors and undefined behaviour fail the run; with TUVELA_LEAKS=1 (as CI runs it) so do
# leaks at exit.
leaks="${TUVELA_LEAKS:-0}"
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=$leaks:strict_init_order=1:check_initialization_order=1"
export LSAN_OPTIONS="suppressions=$here/scripts/sanitize.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
# By default the tests that need no real desktop, where the runtime, the brains, the body and the
# controller are exercised; TUVELA_SANITIZE_ALL=1 (as CI runs it): all of them.
only=(-LE desktop)
[ "${TUVELA_SANITIZE_ALL:-0}" = 1 ] && only=()
exec bash "$here/scripts/desktop.sh" ctest --output-on-failure --parallel "$(nproc)" --timeout 900 "${only[@]}"
