#!/usr/bin/env bash
# Runs the Windows layer's probe (wine_probe.exe) under Wine, in a Wine prefix
# of its own under a temporary folder, and checks what it reports:
#   - WMI lists the drives mapped here with the labels their folders carry
#     (Wine reads a drive's label from the .windows-label file in its folder);
#   - the remote is the first drive labelled exactly LUMENSTAVE in WMI's order,
#     and "lumenstave", "Lumenstave" or "LUMENSTAVE2" are passed over;
#   - COM is left as it was found (none, a single-threaded or a multi-threaded apartment);
#   - a program runs without a console window with its arguments intact, and
#     attrib sets and clears the hidden attribute;
#   - the application identity is accepted.
# Exit status: 0 all good, 1 a check failed, 77 Wine is not installed (skipped).
set -uo pipefail

probe=${1:?usage: run_wine_probe.sh PATH/TO/wine_probe.exe}

if [[ ! -f $probe ]]; then
    echo "FAIL: $probe was not built (the MinGW compiler x86_64-w64-mingw32-g++-posix is needed)"
    exit 1
fi

source "$(dirname "$0")/wine_prefix.sh"
cp "$probe" "$WINEPREFIX/drive_c/probe.exe"

failures=0
output=""

# run_probe ARGS...: runs the probe, keeps its output in $output and shows it.
run_probe() {
    echo "\$ probe $*"
    output=$(timeout 300 "$wine" 'C:\probe.exe' "$@" 2>>"$work/wine-stderr.log" | tr -d '\r')
    local status=${PIPESTATUS[0]}
    sed 's/^/    /' <<<"$output"
    return "$status"
}
expect_line() {
    if grep -qxF -- "$1" <<<"$output"; then
        echo "  ok: $1"
    else
        echo "  FAIL: expected the line: $1"
        failures=$((failures + 1))
    fi
}
expect_status() {
    if [[ $1 -eq 0 ]]; then echo "  ok: probe $2 succeeded"; else echo "  FAIL: probe $2 ended with $1"; failures=$((failures + 1)); fi
}

volume remote LUMENSTAVE
volume small lumenstave
volume mixed Lumenstave
volume longer LUMENSTAVE2
volume unlabelled
volume second LUMENSTAVE
printf '{}' >"$work/volumes/second/config.json"

echo "== one drive labelled LUMENSTAVE"
map m remote
new_session
run_probe disks; expect_status $? disks
expect_line "disk M: [LUMENSTAVE]"
expect_line "remote M:"
expect_line "apartment released"

echo "== near misses only"
unmap m
map n small; map o mixed; map p longer; map q unlabelled
new_session
run_probe disks; expect_status $? disks
expect_line "disk N: [lumenstave]"
expect_line "disk O: [Lumenstave]"
expect_line "disk P: [LUMENSTAVE2]"
expect_line "remote (none)"

echo "== two drives labelled LUMENSTAVE (the later letter mapped first)"
map t remote
map r second
new_session
run_probe disks; expect_status $? disks
first=$(awk '$3 == "[LUMENSTAVE]" { print $2; exit }' <<<"$output")
count=$(grep -c '^disk .* \[LUMENSTAVE\]$' <<<"$output")
if [[ $count -eq 2 && -n $first ]]; then echo "  ok: WMI lists two, $first first"; else echo "  FAIL: expected two LUMENSTAVE drives"; failures=$((failures + 1)); fi
expect_line "remote $first"
expect_line "remote R:"

echo "== from a thread that is already a single-threaded apartment, as Qt's GUI thread is"
run_probe disks-in-sta; expect_status $? disks-in-sta
expect_line "remote R:"
expect_line "apartment kept"

echo "== from a thread that is already in the multi-threaded apartment"
run_probe disks-in-mta; expect_status $? disks-in-mta
expect_line "remote R:"
expect_line "apartment kept"

echo "== a program without a console window"
run_probe run-hidden; expect_status $? run-hidden
expect_line "exit 7"
expect_line "arguments unchanged"
expect_line "missing program reported"

echo "== attrib on the remote's settings file"
run_probe attrib "R:/config.json"; expect_status $? attrib
expect_line "attrib +h ran, hidden yes"
expect_line "attrib -h ran, hidden no"

echo "== application identity"
run_probe app-id quor.lumenstave.1; expect_status $? app-id

if [[ $failures -ne 0 ]]; then
    echo "$failures check(s) failed; Wine's standard error:"
    grep -v 'FS volume label and serial are not available' "$work/wine-stderr.log" | tail -20
    exit 1
fi
echo "all checks passed"
