#!/usr/bin/env bash
# Runs fuzz targets built with -DFOLIVANE_FUZZ=ON: fuzz/run.sh <fuzz-build> <seconds> <target>...
# New inputs go to a scratch corpus; crashes and hangs are written as crash-*/timeout-* files.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1 seconds=$2
shift 2
for target in "$@"; do
  work=$(mktemp -d)
  cp "$here/corpus/$target"/* "$work/"
  mkdir -p "$build/artifacts"
  LSAN_OPTIONS=suppressions=$here/lsan.supp "$build/fuzz/fuzz_$target" "$work" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
    -artifact_prefix="$build/artifacts/$target-" -print_final_stats=1 > "$build/artifacts/$target.log" 2>&1
  echo "$target: exit $?"
  rm -rf "$work"
done
