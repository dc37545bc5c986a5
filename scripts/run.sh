#!/usr/bin/env bash
# Installs what is missing, builds the application and runs it.
#
# A simulated remote runs beside it, so the whole workflow shows without a
# device: lumenstave-simulator keeps a folder that plays the remote's volume,
# and LUMENSTAVE_SIMULATED_VOLUME points the program at it. Set
# LUMENSTAVE_SIMULATED_VOLUME yourself to choose the folder.
#   scripts/run.sh --real   the real remote instead (through UDisks2 on Linux)
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
# A first configuration leaves the tests and benchmarks out, which need the
# packages of `scripts/install-deps.sh --test`; an existing build folder keeps
# its own choice.
if [[ -f build/CMakeCache.txt ]]; then
  cmake -S . -B build >/dev/null
else
  cmake -S . -B build -G Ninja -DLUMEN_BUILD_TESTS=OFF -DLUMEN_BUILD_BENCHMARKS=OFF >/dev/null
fi
cmake --build build -j"$(nproc)" --target lumenstave-configuration lumenstave-simulator

# --real: the real remote (through UDisks2 on Linux), no simulated one.
real=false
if [[ "${1:-}" == "--real" ]]; then
  real=true
  shift
fi

app=(./build/src/lumenstave-configuration "$@")
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "No display found: running on a virtual one (Xvfb)." >&2
  app=(xvfb-run -a -s "-screen 0 1280x900x24" "${app[@]}")
fi

if [[ "$real" == false ]]; then
  export LUMENSTAVE_SIMULATED_VOLUME="${LUMENSTAVE_SIMULATED_VOLUME:-${TMPDIR:-/tmp}/lumenstave-volume}"
  ./build/tools/simulator/lumenstave-simulator "$LUMENSTAVE_SIMULATED_VOLUME" </dev/null &
  simulator=$!
  trap 'kill "$simulator" 2>/dev/null || true' EXIT
  echo "Simulated remote at $LUMENSTAVE_SIMULATED_VOLUME (unplug: kill -USR1 $simulator, plug in: kill -USR2 $simulator)" >&2
fi

"${app[@]}"
