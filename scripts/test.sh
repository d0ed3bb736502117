#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite: once in the normal build, the
# tests that use threads and processes once more under ThreadSanitizer, and the whole suite in a
# build with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

"$here/scripts/setup.sh" "$here/build"

# The tests run as a new user whose home and XDG folders are temporary; the real user's folders
# of this program must be as they were afterwards.
real_home=$HOME
own_folders() {
  for folder in "$real_home/.config/folivane" "$real_home/.local/share/folivane" \
                "$real_home/.cache/folivane" "$real_home/.local/state/folivane"; do
    [ -e "$folder" ] && find "$folder" -printf '%p %s %T@\n'
  done | sort
  return 0
}
before=$(own_folders)
test_home=$(mktemp -d)
trap 'rm -rf "$test_home"' EXIT
mkdir -m 700 "$test_home/run"
isolated() {
  HOME="$test_home" XDG_CONFIG_HOME="$test_home/.config" XDG_DATA_HOME="$test_home/.local/share" \
    XDG_CACHE_HOME="$test_home/.cache" XDG_STATE_HOME="$test_home/.local/state" \
    XDG_RUNTIME_DIR="$test_home/run" "$@"
}
check_own_folders() {
  if [ "$(own_folders)" != "$before" ]; then
    echo "The tests changed the real user's folders under $real_home" >&2
    exit 1
  fi
}

isolated ctest --test-dir "$here/build" --output-on-failure --parallel "$jobs" --timeout 300
check_own_folders

cmake -S "$here" -B "$here/build-tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DFOLIVANE_THREAD_SANITIZE=ON >/dev/null
cmake --build "$here/build-tsan" --parallel "$jobs" \
  --target viewer_tests catalogue_tests data_tests search_tests app_tests bookmarks_tests folivane \
  folivane-workbook-reader folivane-indexer demo_catalogue
# The reader and indexer processes are started from threaded programs: fork then exec. Qt's own
# locks are invisible to the sanitizer (tests/tsan.supp says which reports that lets pass).
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:die_after_fork=0:suppressions=$here/tests/tsan.supp \
  isolated ctest --test-dir "$here/build-tsan" -L threads --output-on-failure --parallel "$jobs" \
  --timeout 600

cmake -S "$here" -B "$here/build-sanitize" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DFOLIVANE_SANITIZE=ON >/dev/null
cmake --build "$here/build-sanitize" --parallel "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  isolated ctest --test-dir "$here/build-sanitize" -LE package --output-on-failure \
    --parallel "$jobs" --timeout 600
check_own_folders
