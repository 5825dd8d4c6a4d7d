#!/usr/bin/env bash
# Installs what is missing, builds, and runs Lockquill.
#   ./run.sh            with a display (DISPLAY or WAYLAND_DISPLAY set): opens
#                       the window; without one: protects a few sample PDFs
#                       (made by the project itself) into ./out and prints one
#                       result line per file
#   ./run.sh ARGS...    runs lockquill-cli with these arguments (try --help)
# Build output goes to stderr, so stdout holds only the command's lines.
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
build="$root/build"

"$root/tools/install-deps.sh" build >&2
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target lockquill-cli lq-make-samples >&2

cli="$build/cli/lockquill-cli"
if [ $# -gt 0 ]; then
  exec "$cli" "$@"
fi
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target lockquill >&2
  exec "$build/app/window/lockquill"
fi

samples="$build/samples"
"$build/tests/cli/lq-make-samples" "$samples" >/dev/null
mkdir -p "$root/out"
echo "Protecting the sample PDFs of $samples into $root/out (AES 256-bit, no open password," >&2
echo "owner password from LOCKQUILL_OWNER_PASSWORD or \"lockquill\", printing and copying allowed):" >&2
LOCKQUILL_OWNER_PASSWORD="${LOCKQUILL_OWNER_PASSWORD:-lockquill}" \
  "$cli" --output-dir "$root/out" --method aes --key-length 256 --allow print-high,copy "$samples"/*.pdf
