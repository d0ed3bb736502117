#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite: once in the normal build, the
# tests that use threads and processes once more under ThreadSanitizer, and the whole suite in a
# build with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

"$here/scripts/setup.sh" "$here/build"
ctest --test-dir "$here/build" --output-on-failure --parallel "$jobs" --timeout 300

cmake -S "$here" -B "$here/build-tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DFOLIVANE_THREAD_SANITIZE=ON >/dev/null
cmake --build "$here/build-tsan" --parallel "$jobs" \
  --target viewer_tests catalogue_tests data_tests folivane-workbook-reader
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir "$here/build-tsan" -L threads --output-on-failure --parallel "$jobs" --timeout 600

cmake -S "$here" -B "$here/build-sanitize" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DFOLIVANE_SANITIZE=ON >/dev/null
cmake --build "$here/build-sanitize" --parallel "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$here/build-sanitize" -LE package --output-on-failure --parallel "$jobs" \
    --timeout 600
