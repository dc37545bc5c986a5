#!/usr/bin/env bash
# Starts the program on a simulated remote under a virtual display, with Qt's
# accessibility bridge on and a session bus of its own that carries the
# accessibility bus, and walks what a screen reader sees (walk_tree.py).
#   run_walk.sh PROGRAM SIMULATOR
#   run_walk.sh --unit PROGRAM    runs a test program in the same setting
#   run_walk.sh --close-after-dialogs PROGRAM SIMULATOR
#                                 opens and cancels each file dialog, closes
#                                 the window and wants the program to end
#                                 with status 0 (close_after_dialogs.py)
#   run_walk.sh --close-after-dialogs --listen PROGRAM SIMULATOR
#                                 the same with the events a screen reader
#                                 registers for listened to
# Exit status 77 (a skip for CTest) only where the bridge cannot start: no
# accessibility bus launcher, no session bus or no Python bindings.
set -uo pipefail

unit=""
driver="walk_tree.py"
listen=""
if [[ "$1" == --close-after-dialogs ]]; then
  driver="close_after_dialogs.py"
  shift
  if [[ "$1" == --listen ]]; then
    listen="--listen"
    shift
  fi
fi
if [[ "$1" == --unit ]]; then
  unit="$2"
  shift 2
  set -- "$unit" ""
fi
program="$1"
simulator="$2"
here="$(cd "$(dirname "$0")" && pwd)"

skip() {
  echo "SKIP: $*" >&2
  exit 77
}

# The inner part: runs on the private session bus and the virtual display.
if [[ "${LUMEN_A11Y_INNER:-}" == 1 ]]; then
  work="$LUMEN_A11Y_WORK"
  /usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/bus-launcher.log" 2>&1 &
  launcher=$!
  for _ in $(seq 100); do
    if dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1; then
      break
    fi
    sleep 0.1
  done
  if ! dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1; then
    cat "$work/bus-launcher.log" >&2
    kill "$launcher" 2>/dev/null
    exit 77
  fi

  if [[ -n "${LUMEN_A11Y_UNIT:-}" ]]; then
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb "$LUMEN_A11Y_UNIT"
    status=$?
    kill "$launcher" 2>/dev/null
    exit $status
  fi

  "$simulator" "$work/volume" >"$work/simulator.log" 2>&1 &
  sim=$!
  for _ in $(seq 100); do
    [[ -f "$work/volume/config.json" ]] && break
    sleep 0.1
  done

  QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 QT_QPA_PLATFORM=xcb \
    LUMENSTAVE_SIMULATED_VOLUME="$work/volume" "$program" >"$work/program.log" 2>&1 &
  app=$!

  /usr/bin/python3 "$here/$LUMEN_A11Y_DRIVER" "$(basename "$program")" "$app" ${LUMEN_A11Y_LISTEN:+"$LUMEN_A11Y_LISTEN"}
  status=$?
  if [[ $status -eq 0 && "$LUMEN_A11Y_DRIVER" == close_after_dialogs.py ]]; then
    # Asked to close: the program ends by itself, with status 0.
    for _ in $(seq 300); do
      kill -0 "$app" 2>/dev/null || break
      sleep 0.1
    done
    if kill -0 "$app" 2>/dev/null; then
      echo "the program did not end within 30 s of its window being closed" >&2
      status=1
    else
      wait "$app"
      ended=$?
      echo "the program ended with status $ended" >&2
      [[ $ended -eq 0 ]] || status=1
    fi
  fi
  # Not seen on the bus: a skip only while the program runs (the bridge did
  # not start); a program that ended is a failure.
  if [[ $status -eq 77 ]] && ! kill -0 "$app" 2>/dev/null; then
    echo "the program ended before it was seen on the accessibility bus" >&2
    status=1
  fi

  kill "$app" "$sim" 2>/dev/null
  wait "$app" 2>/dev/null
  kill "$launcher" 2>/dev/null
  if [[ $status -ne 0 ]]; then
    echo "--- program log" >&2
    tail -n 40 "$work/program.log" >&2
  fi
  exit $status
fi

command -v dbus-run-session >/dev/null || skip "dbus-run-session is missing (Debian package dbus-daemon)"
command -v dbus-send >/dev/null || skip "dbus-send is missing (Debian package dbus-bin)"
[[ -x /usr/libexec/at-spi-bus-launcher ]] || skip "at-spi-bus-launcher is missing (Debian package at-spi2-core)"
command -v xvfb-run >/dev/null || skip "xvfb-run is missing (Debian package xvfb)"
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || skip "the Python bindings are missing (Debian package python3-pyatspi)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/runtime"
chmod 700 "$work/runtime"

export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/home/.config"
export LUMEN_A11Y_INNER=1 LUMEN_A11Y_WORK="$work" LUMEN_A11Y_UNIT="$unit" LUMEN_A11Y_DRIVER="$driver" LUMEN_A11Y_LISTEN="$listen" NO_AT_BRIDGE=0
export QSG_RENDER_LOOP=basic
unset DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS
dbus-run-session -- xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$program" "$simulator"
status=$?
if [[ $status -eq 77 ]]; then
  skip "the accessibility bus did not start on a private session bus"
fi
exit $status
