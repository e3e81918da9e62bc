#!/usr/bin/env bash
# CI's hardening checks: the whole test suite under AddressSanitizer and UndefinedBehaviorSanitizer
# with -Werror, in a build of its own (build-check/, or $LARKLOOM_CHECK_BUILD_DIR), then, when
# clang is there, every fuzz target for the given seconds (default 30).
#   ./scripts/check-hardening.sh [seconds]
# With clang the one build serves both: the suite and the fuzz targets, so CI compiles the sources
# once more instead of twice. Without clang it is a GCC build and there is no fuzzing.
# LARKLOOM_JOBS caps the compile jobs (default: one per core).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
build_dir=${LARKLOOM_CHECK_BUILD_DIR:-build-check}
./scripts/install-deps.sh build test >/dev/null
cxx=$(command -v clang++ || true)
# -O1 with line tables: the sanitizers' reports keep file and line, the compile is far cheaper.
args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"
      -DLARKLOOM_SANITIZE=address,undefined -DLARKLOOM_WERROR=ON -DLARKLOOM_BUILD_BENCH=OFF)
if [ -n "$cxx" ]; then
  args+=(-DCMAKE_CXX_COMPILER="$cxx" -DLARKLOOM_FUZZ=ON)
else
  echo "check-hardening: no clang++, so no fuzzing (apt-get install clang)"
fi
if [ ! -f "$build_dir/build.ninja" ]; then
  cmake -S . -B "$build_dir" -G Ninja "${args[@]}" >/dev/null
fi
jobs=${LARKLOOM_JOBS:-$(nproc)}
cmake --build "$build_dir" -j "$jobs"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
ctest --test-dir "$build_dir" --output-on-failure -j "$jobs"
if [ -n "$cxx" ]; then
  LARKLOOM_FUZZ_BUILD_DIR=$build_dir ./scripts/fuzz.sh "$seconds"
fi
