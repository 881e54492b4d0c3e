#!/usr/bin/env bash
# Stand-in load figures, then a short fuzzing run of its TDS parsers (FUZZ_SECONDS, default 30; 0 skips).
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cmake --build "$root/build/native" --target standin_bench sqlstandin -j8 >/dev/null || exit 1
SITE_NATIVE_BUILD="$root/build/native" "$root/build/native/bench/standin/standin_bench"
secs=${FUZZ_SECONDS:-30}
if [ "$secs" -gt 0 ] && command -v clang++ >/dev/null; then
  echo "TDS parser fuzzing, $secs s"
  bash "$root/fuzz/tds/run.sh" "$secs" parsers | sed 's/^/  /'
fi
