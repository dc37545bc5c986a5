#!/usr/bin/env bash
# Builds the benchmarks and the application in Release (build-bench/), runs
# lumen-bench, then runs the application once under /usr/bin/time -v for its
# whole-program figures: maximum resident set size, wall-clock and CPU time.
# Figures only: nothing here passes or fails on time.
#
#   scripts/bench.sh                              everything
#   scripts/bench.sh --benchmark_filter=usb       arguments go to lumen-bench
#
# The application runs offscreen with HOME in a temporary folder, from a copy
# of its program folder (the executable and the real qml/), with a simulated
# remote holding an edited config.json. After RUN_SECONDS (3) seconds it gets
# SIGTERM, which ends it without aboutToQuit; that does not change the memory
# and time figures.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-bench
run_seconds="${RUN_SECONDS:-3}"

bash scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMEN_BUILD_TESTS=OFF -DLUMEN_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" -j2 --target lumen-bench lumenstave-configuration

echo "== lumen-bench =="
"$build/bench/lumen-bench" "$@"

echo
echo "== the application under /usr/bin/time -v (${run_seconds} s, offscreen) =="
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/program" "$work/volume"
cp "$build/src/lumenstave-configuration" "$work/program/"
cp -r qml "$work/program/qml"
printf '%s' '{"firmwareVersion":"2.1.0","productType":4,"forwardAKey":147,"forwardAModifier":0,"backAKey":146,"backAModifier":0,"blankAKey":66,"blankAModifier":0,"forwardBKey":132,"forwardBModifier":1,"backBKey":149,"backBModifier":3,"blankBKey":252,"blankBModifier":8,"keystrokeDelayTime":250,"lightRepeatA":3,"lightRepeatB":2,"lightCueAnimation":1}' \
  >"$work/volume/config.json"

# timeout sends SIGTERM after run_seconds and ends with status 124; any other
# status means the application ended by itself. /usr/bin/time counts what
# timeout waited for, so the figures are the application's.
status=0
HOME="$work/home" QT_QPA_PLATFORM=offscreen LUMENSTAVE_SIMULATED_VOLUME="$work/volume" \
  /usr/bin/time -v -o "$work/time.txt" timeout -s TERM "$run_seconds" "$work/program/lumenstave-configuration" \
  >"$work/stdout.txt" 2>"$work/stderr.txt" || status=$?
if ((status != 124)); then
  echo "The application ended by itself (status $status) before it was stopped; its standard error:" >&2
  cat "$work/stderr.txt" >&2
  exit 1
fi

grep -E 'Maximum resident set size|Elapsed \(wall clock\)|User time|System time|Percent of CPU' "$work/time.txt" |
  sed 's/^[[:space:]]*//'
echo "Log lines written: $(wc -l <"$work/stdout.txt")"
if ! grep -q 'setting the cached file path' "$work/stdout.txt"; then
  echo "Note: the application did not read the simulated remote in that time." >&2
fi
