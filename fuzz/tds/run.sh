#!/usr/bin/env bash
# Builds the TDS parser fuzz target with clang (libFuzzer + AddressSanitizer) and runs it.
#   fuzz/tds/run.sh [SECONDS]     (default 30)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
seconds=${1:-30}
out=${FUZZ_OUT:-$root/build/fuzz-tds}
mkdir -p "$out/corpus"
src="$root/standin/sqlserver"
clang++ -std=c++17 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$src/tds" -I"$src/engine" \
  "$here/FuzzTds.cpp" "$src"/tds/Packet.cpp "$src"/tds/Prelogin.cpp "$src"/tds/Login7.cpp \
  "$src"/tds/Requests.cpp "$src"/tds/Tokens.cpp "$src"/engine/CodePage.cpp \
  -o "$out/fuzz_tds"
# New inputs go to the build folder; the committed seeds stay as they are.
"$out/fuzz_tds" -max_total_time="$seconds" -max_len=8192 -print_final_stats=1 "$out/corpus" "$here/corpus" 2>&1 |
  grep -E "stat::|Done|ERROR|SUMMARY|crash" || true
