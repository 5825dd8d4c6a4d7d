#!/usr/bin/env bash
# Installs what is missing, builds, and runs Lockquill.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh build
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc 2>/dev/null || echo 2)"
echo "Lockquill is built in ./build. No front end exists yet: run ./test.sh to run the tests."
