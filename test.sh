#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test twice: once in a
# Release build (the configuration packagers and users build) and once with
# AddressSanitizer and UndefinedBehaviorSanitizer. Warnings are errors in both.
# Last, each fuzz target runs for a minute (tools/fuzz.sh).
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh test
tools/check-layers.sh

jobs=$(nproc 2>/dev/null || echo 2)
export QT_QPA_PLATFORM=offscreen

build_and_test() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest --output-on-failure -j "$jobs")
}

echo "== build and test (Release)"
build_and_test build-release -DCMAKE_BUILD_TYPE=Release -DLOCKQUILL_WERROR=ON
echo "== build and test with AddressSanitizer and UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  build_and_test build-asan -DLOCKQUILL_WERROR=ON -DLOCKQUILL_SANITIZE=ON -DLOCKQUILL_BENCH=OFF
tools/fuzz.sh  # each fuzz target for FUZZ_SECONDS (default 60); see the script
