#!/usr/bin/env bash
# Builds the benchmarks and the application in Release (build-bench/), runs
# lumen-bench, then measures the window as a person gets it: under Xvfb with
# Mesa's OpenGL, side by side with the floor (lumen-floor, a bare Material
# window of the same size, which nothing with this stack beats), in
# alternating runs. For each it prints the median of: the first presented
# frame (ms since the process started), the complete window (the last frame
# presented in the first 3 s: the application's settings are on the screen by
# then), frames presented in the first 3 s, CPU ticks over the next 10 s of
# idling, and the peak resident memory, with the application/floor ratio; then
# the complete window against the floor's first frame, the figure a person
# waits for, as a median of the medians and as a median of each round's own
# ratio (which cancels the machine's drift between rounds). A probe loaded with LD_PRELOAD notes the
# frames, so neither program is changed. Figures only: nothing here passes or
# fails on time.
#
#   scripts/bench.sh                              everything
#   scripts/bench.sh --benchmark_filter=usb       arguments go to lumen-bench
#   BENCH_ROUNDS=5 (default)                      alternating runs of each program
#   BENCH_COLD=1                                  each run gets a new HOME, as at a first start
#                                                 (no QML disk cache from before)
#   BENCH_WINDOW_ONLY=1                           skip lumen-bench
#
# The application runs from a copy of its program folder as the build makes it
# (the executable, and qml/ with the compiled documents, their times kept), with
# a simulated remote holding an edited config.json, so that its first frame
# carries the remote's settings.
set -euo pipefail
cd "$(dirname "$0")/.."

build="${BENCH_BUILD:-build-bench}"

bash scripts/install-deps.sh --test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMEN_BUILD_TESTS=OFF -DLUMEN_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" -j2 --target lumen-bench lumenstave-configuration lumen-floor lumen-swap-probe lumen-layouts-menu

if [[ -z "${BENCH_WINDOW_ONLY:-}" ]]; then
  echo "== lumen-bench =="
  "$build/bench/lumen-bench" "$@"
  echo
  echo "== the Layouts menu opened with many layouts (offscreen) =="
  QT_QPA_PLATFORM=offscreen "$build/bench/lumen-layouts-menu" 2>/dev/null
  echo
fi

rounds="${BENCH_ROUNDS:-5}"
cold="${BENCH_COLD:-}"
echo "== the window against the floor under Xvfb ($rounds alternating rounds${cold:+, cold}, medians) =="
work="$(mktemp -d)"
display_file="$work/display"
xvfb_pid=""
cleanup() {
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/home" "$work/program" "$work/volume"
cp "$build/src/lumenstave-configuration" "$work/program/"
cp -a "$build/src/qml" "$work/program/qml"
printf '%s' '{"firmwareVersion":"2.1.0","productType":4,"forwardAKey":147,"forwardAModifier":0,"backAKey":146,"backAModifier":0,"blankAKey":66,"blankAModifier":0,"forwardBKey":132,"forwardBModifier":1,"backBKey":149,"backBModifier":3,"blankBKey":252,"blankBModifier":8,"keystrokeDelayTime":250,"lightRepeatA":3,"lightRepeatB":2,"lightCueAnimation":1}' \
  >"$work/volume/config.json"

Xvfb -displayfd 3 -screen 0 1280x900x24 3>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [[ -s "$display_file" ]] && break; sleep 0.1; done
display=":$(cat "$display_file")"

probe="$PWD/$build/bench/liblumen-swap-probe.so"
clock_ticks="$(getconf CLK_TCK)"

# One run of PROGRAM: "first_ms frames idle_ticks peak_mb last_ms", or nothing
# when it showed no frame within 20 s.
measure() {
  local program="$1" home="$2" out="$work/swaps" pid ticks_before ticks_after
  rm -f "$out"
  env -u QT_QPA_PLATFORM DISPLAY="$display" HOME="$home" LD_PRELOAD="$probe" SWAP_PROBE_OUT="$out" \
    LUMENSTAVE_SIMULATED_VOLUME="$work/volume" "$program" >/dev/null 2>&1 &
  pid=$!
  for _ in $(seq 1000); do [[ -s "$out" ]] && break; sleep 0.02; done
  if [[ ! -s "$out" ]]; then
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null || true
    return
  fi
  sleep 3
  local first frames last
  first="$(sed -E 's/.*first_swap_ms=([0-9.]+).*/\1/' "$out")"
  frames="$(sed -E 's/.*swaps=([0-9]+).*/\1/' "$out")"
  last="$(sed -E 's/.*last_swap_ms=([0-9.]+).*/\1/' "$out")"
  ticks_before="$(awk '{ sub(/.*\) /, ""); print $12 + $13 }' "/proc/$pid/stat")"
  sleep 10
  ticks_after="$(awk '{ sub(/.*\) /, ""); print $12 + $13 }' "/proc/$pid/stat")"
  local peak_kb
  peak_kb="$(awk '/^VmHWM/ { print $2 }' "/proc/$pid/status")"
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null || true
  echo "$first $frames $((ticks_after - ticks_before)) $(awk -v k="$peak_kb" 'BEGIN { printf "%.1f", k / 1024 }') $last"
}

: >"$work/floor.txt"
: >"$work/app.txt"
: >"$work/pairs.txt"
for round in $(seq "$rounds"); do
  home="$work/home"
  if [[ -n "$cold" ]]; then
    home="$work/home-$round"
    mkdir -p "$home"
  fi
  floor_run="$(measure "$PWD/$build/bench/lumen-floor" "$home")"
  app_run="$(measure "$work/program/lumenstave-configuration" "$home")"
  [[ -n "$floor_run" ]] && echo "$floor_run" >>"$work/floor.txt"
  [[ -n "$app_run" ]] && echo "$app_run" >>"$work/app.txt"
  # Each round's own ratios, first frame and complete window against the
  # floor's first frame: they cancel the machine's drift between rounds.
  if [[ -n "$floor_run" && -n "$app_run" ]]; then
    echo "$floor_run $app_run" | awk '$1 > 0 { print $6 / $1, $10 / $1 }' >>"$work/pairs.txt"
  fi
done

median() { # column of a file
  sort -n -k"$2" "$1" | awk -v c="$2" '{ v[NR] = $c } END { if (NR == 0) print "nan"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
printf '%-26s %10s %10s %8s\n' "" floor app ratio
for row in "1:first frame (ms)" "5:complete window (ms)" "2:frames in the first 3 s" "3:idle CPU ticks in 10 s" \
  "4:peak resident memory (MB)"; do
  column="${row%%:*}"
  name="${row#*:}"
  floor_value="$(median "$work/floor.txt" "$column")"
  app_value="$(median "$work/app.txt" "$column")"
  awk -v n="$name" -v f="$floor_value" -v a="$app_value" \
    'BEGIN { printf "%-26s %10s %10s %8s\n", n, f, a, (f + 0 > 0 ? sprintf("%.2f", a / f) : "-") }'
done
# The complete window against the floor's first frame: medians, and the median
# of each round's own ratios (rounds where both runs presented a frame).
floor_first="$(median "$work/floor.txt" 1)"
app_complete="$(median "$work/app.txt" 5)"
awk -v f="$floor_first" -v a="$app_complete" \
  'BEGIN { printf "%-26s %10s %10s %8s\n", "complete / floor first", f, a, (f + 0 > 0 ? sprintf("%.2f", a / f) : "-") }'
for row in "1:per-round median: first" "2:per-round median: complete"; do
  median "$work/pairs.txt" "${row%%:*}" | awk -v n="${row#*:}" '{ printf "%-26s %21s %8.2f\n", n, "", $1 }'
done
echo "(a run counts when it presented a frame: floor $(wc -l <"$work/floor.txt"), application $(wc -l <"$work/app.txt") of $rounds; CPU ticks are 1/$clock_ticks s)"
