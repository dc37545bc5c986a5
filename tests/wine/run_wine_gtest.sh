#!/usr/bin/env bash
# Runs a GoogleTest program built for Windows under Wine, in a Wine prefix of
# its own under a temporary folder. Drive E: is a folder labelled LUMENSTAVE,
# as the remote's volume, and LUMEN_REMOTE_FOLDER names that folder as Wine
# sees it through drive Z:, so that a test can check what reached the disk.
# The MinGW toolchain's DLL folders go on WINEPATH.
# Exit status: the program's; 77 when Wine is not installed (skipped).
set -uo pipefail

program=${1:?usage: run_wine_gtest.sh PROGRAM.exe [GoogleTest arguments]}
shift
if [[ ! -f $program ]]; then
    echo "FAIL: $program was not built (the MinGW compiler x86_64-w64-mingw32-g++-posix is needed)"
    exit 1
fi

source "$(dirname "$0")/wine_prefix.sh"

dll_folders=()
for folder in /usr/lib/gcc/x86_64-w64-mingw32/*-posix /usr/x86_64-w64-mingw32/lib; do
    [[ -d $folder ]] && dll_folders+=("Z:${folder//\//\\}")
done
WINEPATH=$(IFS=';'; echo "${dll_folders[*]}")
export WINEPATH

volume remote LUMENSTAVE
map e remote
new_session
export LUMEN_REMOTE_FOLDER="Z:${work//\//\\}\\volumes\\remote"

cp "$program" "$WINEPREFIX/drive_c/tests.exe"
start=$(date +%s)
timeout 300 "$wine" 'C:\tests.exe' --gtest_color=no "$@" 2> >(grep -v 'FS volume label and serial are not available' >&2) |
    tr -d '\r'
status=${PIPESTATUS[0]}
echo "under Wine: $(($(date +%s) - start)) s, exit status $status"
exit "$status"
