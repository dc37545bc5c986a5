# Sourced by the Wine runners: finds Wine, makes a Wine prefix of its own in a
# temporary folder ($work) and ends its server and removes the folder on exit.
# Leaves: $wine, $wineserver, $work, WINEPREFIX; exits 77 when Wine is missing.

find_tool() {
    local name
    for name in "$@"; do
        if command -v "$name" >/dev/null 2>&1; then command -v "$name"; return 0; fi
        if [[ -x /usr/lib/wine/$name ]]; then echo "/usr/lib/wine/$name"; return 0; fi
    done
    return 1
}
wine=$(find_tool wine64 wine) || { echo "SKIP: Wine is not installed"; exit 77; }
wineserver=$(find_tool wineserver64 wineserver) || { echo "SKIP: wineserver is not installed"; exit 77; }

work=$(mktemp -d "${TMPDIR:-/tmp}/lumen-wine.XXXXXX")
export WINEPREFIX=$work/prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Wine keeps its server's socket folder under TMPDIR: inside $work, it goes with it.
mkdir -p "$work/tmp"
export TMPDIR=$work/tmp
unset DISPLAY WAYLAND_DISPLAY
cleanup() {
    "$wineserver" -k >/dev/null 2>&1
    rm -rf "$work"
}
trap cleanup EXIT

echo "Wine: $wine, prefix $WINEPREFIX"
if ! timeout 600 "$wine" wineboot -i >"$work/wineboot.log" 2>&1; then
    echo "FAIL: wineboot could not make the prefix"
    cat "$work/wineboot.log"
    exit 1
fi

# volume NAME [LABEL]: a folder that plays a drive, labelled when LABEL is given
# (Wine reads a drive's label from the .windows-label file in its folder).
volume() {
    mkdir -p "$work/volumes/$1"
    if [[ $# -gt 1 ]]; then printf '%s' "$2" >"$work/volumes/$1/.windows-label"; fi
}
map() { ln -sfn "$work/volumes/$2" "$WINEPREFIX/dosdevices/$1:"; }
unmap() { rm -f "$WINEPREFIX/dosdevices/$1:"; }
# Wine's mount manager reads the drive links when it starts: end the running
# session after changing them, so that the next program starts a new one.
new_session() {
    "$wineserver" -k >/dev/null 2>&1
    "$wineserver" -w >/dev/null 2>&1
}
