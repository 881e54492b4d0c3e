#!/usr/bin/env bash
# The test command: installs what is missing, builds both halves, prepares the Wine prefixes and
# runs every test (native and under Wine) as one ctest run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
"$root/scripts/wine-template" 64 >/dev/null
"$root/scripts/wine-template" 32 >/dev/null
cd "$root/build"
ctest --output-on-failure -j "${TEST_JOBS:-$(( $(nproc) > 8 ? 8 : $(nproc) ))}" "$@"
