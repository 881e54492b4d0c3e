#!/usr/bin/env bash
# Start-up time and memory of SiteConsole.exe as ratios to a minimal Win32 program, under Wine.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${SITE_WIN32_BUILD:-$root/build/win32}
exe=$build/bench/startup/startup_bench.exe
cmake --build "$build" --target startup_bench >/dev/null || exit 1
[ -d "$build/site/Rarevov" ] || cmake --build "$build" --target site_folder >/dev/null
SITE_ROOT=$root SITE_WIN32_BUILD=$build "$root/scripts/wine-run" -- "$exe"
