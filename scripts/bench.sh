#!/usr/bin/env bash
# Runs every benchmark and prints its figures. Benchmarks measure; they never fail the build.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[ -d "$root/build/win32" ] || "$root/scripts/build.sh"
for b in "$root"/bench/*/run.sh; do
  [ -f "$b" ] || continue
  echo "== $(basename "$(dirname "$b")")"
  bash "$b" || echo "(benchmark $(basename "$(dirname "$b")") did not complete)"
done
