#!/usr/bin/env bash
# Takes the README's pictures of the desktop window again: builds lockquill if
# needed and runs it under a virtual X server, where it makes a few example
# files, encrypts them, and saves the main window and the settings dialog.
#   tools/take-screenshots.sh [OUTPUT_DIR]    default: docs/
# BUILD_DIR (default build-screenshots) chooses the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."

out=$(realpath -m "${1:-docs}")
build=${BUILD_DIR:-build-screenshots}

command -v xvfb-run >/dev/null 2>&1 || tools/install-deps.sh test
tools/install-deps.sh build
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target lockquill

# The real X11 platform, not the offscreen one the tests use, so that the
# pictures show the fonts and style a desktop shows. A fixed style and font
# set keep them the same from one machine to the next.
unset QT_QPA_PLATFORM QT_STYLE_OVERRIDE QT_SCALE_FACTOR
LOCKQUILL_SCREENSHOT_DIR="$out" QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96" "$build/app/window/lockquill" -style Fusion
