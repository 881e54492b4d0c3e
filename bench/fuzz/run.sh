#!/usr/bin/env bash
# Short runs of the fuzz targets that no other benchmark starts (FUZZ_SECONDS each, default 20;
# 0 skips): the settings-file reader, the connection string and the stand-in's SQL engine.
# Findings land in build/fuzz-*/ and the run reports them.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
secs=${FUZZ_SECONDS:-20}
[ "$secs" -gt 0 ] || exit 0
command -v clang++ >/dev/null || { echo "no clang++: fuzzing skipped"; exit 0; }
for target in settings connstring sql; do
  echo "fuzzing $target for $secs s"
  if bash "$root/fuzz/$target/run.sh" "$secs" > "$root/build/fuzz-$target.log" 2>&1; then
    grep -E '^Done [0-9]+ runs' "$root/build/fuzz-$target.log" | sed 's/^/  /'
  else
    echo "  FINDING: see $root/build/fuzz-$target.log"
  fi
done
