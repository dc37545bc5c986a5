#!/usr/bin/env bash
# Remakes the pictures in docs/screenshots/: the whole window and each pop-up,
# in the light and the dark theme, and the window at its minimum size. Builds
# the screenshot program and runs it on a virtual display (Xvfb, xcb, Mesa's
# OpenGL, which the Material style needs), tall enough for the whole window.
#   scripts/screenshots.sh [BUILD_FOLDER]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."

build="${1:-build}"
bash scripts/install-deps.sh
# As in scripts/run.sh: a first configuration leaves the tests out.
if [[ -f "$build/CMakeCache.txt" ]]; then
  cmake -S . -B "$build" >/dev/null
else
  cmake -S . -B "$build" -G Ninja -DLUMEN_BUILD_TESTS=OFF -DLUMEN_BUILD_BENCHMARKS=OFF >/dev/null
fi
cmake --build "$build" -j"$(nproc)" --target lumenstave-screenshots

export QT_QPA_PLATFORM=xcb
export QSG_RENDER_LOOP=basic
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
xvfb-run -a -s "-screen 0 1400x1150x24" \
  "$build/tools/screenshots/lumenstave-screenshots" docs/screenshots --minimum
