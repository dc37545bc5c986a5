#!/usr/bin/env bash
# Installs what is missing, builds the application and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j"$(nproc)" --target lumenstave-configuration

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "No display found: running on a virtual one (Xvfb)." >&2
  exec xvfb-run -a -s "-screen 0 1280x900x24" ./build/src/lumenstave-configuration "$@"
fi
exec ./build/src/lumenstave-configuration "$@"
