#!/usr/bin/env bash
# Builds both halves: build/native (stand-in, sample client, pure logic, fuzzers) and
# build/win32 (the two programs, the stand-in components and the Windows tests).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${JOBS:-$(nproc)}
cmake -S "$root" -B "$root/build/native" -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} >/dev/null
cmake --build "$root/build/native" -j "$jobs"
cmake -S "$root" -B "$root/build/win32" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
      -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-MinSizeRel} -DNATIVE_BUILD_DIR="$root/build/native" ${WIN32_CMAKE_ARGS:-} >/dev/null
cmake --build "$root/build/win32" -j "$jobs"
# One ctest over both builds.
cat > "$root/build/CTestTestfile.cmake" <<CT
subdirs("native")
subdirs("win32")
CT
