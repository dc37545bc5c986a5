#!/usr/bin/env bash
# Builds the Debian package with `cpack -G DEB` from a build folder and checks:
#   - its name and version: the version record's version, without the tag's "v"
#   - its contents, file for file, with the right modes and the command's link
#   - that Recommends holds the portal platform theme (the desktop's own file
#     dialogs)
#   - that Depends holds the shared libraries (dpkg-shlibdeps), libcurl4 (opened
#     at the first version check) and the package of every QML module the
#     documents import, directly or through the modules they import
#   - the desktop entry, the AppStream metainfo and how they refer to each
#     other, the icon and the command
#   - lintian: no errors (every tag it gives is printed)
#   - the command on the PATH, a link, starts the window from the unpacked
#     tree and finds its documents and a simulated remote
# Every check runs; the test fails if any of them failed.
#   check_package.sh BUILD_FOLDER SOURCE_FOLDER QT_QML_FOLDER
set -uo pipefail

build="$1"
source="$2"
qt_qml="$3"

name=lumenstave-configuration
program_dir="usr/lib/$name"
metainfo_id=example.quor.LumenstaveConfiguration
icon_sizes=(16 22 24 32 48 64 128 256 512)

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# --- building it ----------------------------------------------------------------
if ! (cd "$build" && cpack -G DEB -B "$work/out") >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  echo "FAIL: cpack -G DEB failed" >&2
  exit 1
fi
shopt -s nullglob
debs=("$work"/out/*.deb)
shopt -u nullglob
if ((${#debs[@]} != 1)); then
  echo "FAIL: expected one .deb, cpack made ${#debs[@]}" >&2
  exit 1
fi
deb="${debs[0]}"
echo "package: $(basename "$deb")"

# --- name and version -----------------------------------------------------------
record="$(grep -o '"version":"[^"]*"' "$build/generated/version_record.h" | cut -d'"' -f4)"
expected_version="${record#v}"
expected_version="${expected_version//-/\~}"
version="$(dpkg-deb -f "$deb" Version)"
arch="$(dpkg --print-architecture)"
[[ "$version" == "$expected_version" ]] || fail "Version is '$version', the version record says '$record'"
[[ "$(basename "$deb")" == "${name}_${expected_version}_${arch}.deb" ]] \
  || fail "file name $(basename "$deb") is not ${name}_${expected_version}_${arch}.deb"
[[ "$(dpkg-deb -f "$deb" Package)" == "$name" ]] || fail "Package is not $name"
[[ "$(dpkg-deb -f "$deb" Architecture)" == "$arch" ]] || fail "Architecture is not $arch"

# --- contents ---------------------------------------------------------------------
# Every file and link, with its mode: exactly these, so that nothing else (the
# simulator, the screenshot program, a test) slips in and nothing goes missing.
{
  echo "l usr/bin/$name -> ../lib/$name/$name"
  echo "x $program_dir/$name"
  # The documents and scripts each with their compiled form beside them.
  (cd "$source" && find qml -type f && find qml -type f \( -name '*.qml' -o -name '*.js' \) -printf '%pc\n') \
    | sed "s|^|f $program_dir/|"
  echo "f usr/share/applications/$name.desktop"
  echo "f usr/share/metainfo/$metainfo_id.metainfo.xml"
  for s in "${icon_sizes[@]}"; do echo "f usr/share/icons/hicolor/${s}x${s}/apps/$name.png"; done
  echo "f usr/share/icons/hicolor/scalable/apps/$name.svg"
  echo "f usr/share/man/man1/$name.1.gz"
  echo "f usr/share/doc/$name/copyright"
  echo "f usr/share/doc/$name/changelog.gz"
} | sort >"$work/expected"
dpkg-deb -c "$deb" | awk '
  { path = $6; sub(/^\.\//, "", path) }
  $1 ~ /^d/ { if ($1 != "drwxr-xr-x") print "bad folder mode " $1 " " path; next }
  $1 ~ /^l/ { print "l " path " -> " $8; next }
  $1 == "-rwxr-xr-x" { print "x " path; next }
  $1 == "-rw-r--r--" { print "f " path; next }
  { print "bad file mode " $1 " " path }
' | sort >"$work/actual"
if ! diff -u "$work/expected" "$work/actual" >"$work/contents.diff"; then
  fail "the contents differ from the expected list (- expected, + in the package):"
  grep '^[-+][^-+]' "$work/contents.diff" >&2
fi
grep -Eq "lumenstave-(simulator|screenshots)|tst_|test_" "$work/actual" && fail "a development program is in the package"

dpkg-deb -x "$deb" "$work/root"
root="$work/root"

# Each hicolor PNG has the size of its folder.
for s in "${icon_sizes[@]}"; do
  f="$root/usr/share/icons/hicolor/${s}x${s}/apps/$name.png"
  [[ -f "$f" ]] || continue
  hex="$(od -An -tx1 -j16 -N8 "$f" | tr -d ' \n')"
  got="$((16#${hex:0:8}))x$((16#${hex:8:8}))"
  [[ "$got" == "${s}x${s}" ]] || fail "the ${s}x${s} icon is $got"
done

# --- dependencies -----------------------------------------------------------------
depends="$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//')"
depends_on() { grep -qx "$1" <<<"$depends"; }
# dpkg-shlibdeps ran: the C library and Qt's libraries are there with versions.
for lib in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6qml6; do
  depends_on "$lib" || fail "Depends lacks the shared library package $lib"
done
depends_on qt6-qpa-plugins || fail "Depends lacks qt6-qpa-plugins, the platform plugins that open the window"
# libcurl is opened at the first version check, out of dpkg-shlibdeps' sight.
depends_on libcurl4 || fail "Depends lacks libcurl4, whose libcurl.so.4 the version check opens"
depends_on udisks2 || fail "Depends lacks udisks2, the disk service through which the remote is found"
recommends="$(dpkg-deb -f "$deb" Recommends | tr ',' '\n' | sed 's/^ *//; s/ .*//')"
grep -qx qt6-xdgdesktopportal-platformtheme <<<"$recommends" ||
  fail "Recommends lacks qt6-xdgdesktopportal-platformtheme, which gives the desktop's own file dialogs"

# The QML modules the documents import, and the modules those import in turn
# (their qmldir's depends/import lines and the documents their qmldir lists,
# and the implementation modules impl/ and quickimpl/ that their plugins load
# themselves, like the file dialog's), each mapped to the Debian package that
# holds it.
imports_of() {
  grep -hoE '^[[:space:]]*import[[:space:]]+[A-Za-z][A-Za-z0-9_.]*' "$@" 2>/dev/null | awk '{ print $2 }'
}
declare -A seen=()
# The program's own module, registered from C++ by start-up: no package holds it.
for module in Lumenstave; do
  grep -q "\"$module\"" "$source/src/app.cpp" || fail "the program no longer registers the QML module $module"
  seen[$module]=1
done
mapfile -t documents < <(find "$source/qml" -name '*.qml')
mapfile -t queue < <(imports_of "${documents[@]}" | sort -u)
while ((${#queue[@]})); do
  module="${queue[0]}"
  queue=("${queue[@]:1}")
  [[ -n "${seen[$module]:-}" ]] && continue
  seen[$module]=1
  dir="$qt_qml/${module//.//}"
  if [[ ! -f "$dir/qmldir" ]]; then
    fail "the QML module $module is imported but not installed in $qt_qml"
    continue
  fi
  mapfile -t documents < <(awk -v dir="$dir" '$NF ~ /\.(qml|js)$/ { print dir "/" $NF }' "$dir/qmldir")
  for next in $(awk '$1 == "depends" || $1 == "import" { print $2 }' "$dir/qmldir") \
    $(for impl in impl quickimpl; do [[ -f "$dir/$impl/qmldir" ]] && echo "$module.$impl"; done) \
    $( ((${#documents[@]})) && imports_of "${documents[@]}"); do
    [[ -z "${seen[$next]:-}" ]] && queue+=("$next")
  done
done
qmldirs=()
for module in "${!seen[@]}"; do
  [[ -f "$qt_qml/${module//.//}/qmldir" ]] && qmldirs+=("$qt_qml/${module//.//}/qmldir")
done
owners="$( ((${#qmldirs[@]})) && dpkg -S "${qmldirs[@]}" 2>/dev/null)"
for module in $(printf '%s\n' "${!seen[@]}" | sort); do
  dir="$qt_qml/${module//.//}"
  [[ -f "$dir/qmldir" ]] || continue
  package="$(grep -F ": $dir/qmldir" <<<"$owners" | grep -v '^diversion' | head -n 1 | cut -d: -f1)"
  if [[ -z "$package" ]]; then
    fail "no Debian package holds the QML module $module"
  elif ! depends_on "$package"; then
    fail "Depends lacks $package, which holds the QML module $module"
  fi
done
echo "QML modules needed: $(printf '%s ' $(printf '%s\n' "${!seen[@]}" | sort))"

# --- desktop entry and metainfo -------------------------------------------------
desktop="$root/usr/share/applications/$name.desktop"
metainfo="$root/usr/share/metainfo/$metainfo_id.metainfo.xml"
if [[ -f "$desktop" ]]; then
  desktop-file-validate "$desktop" || fail "desktop-file-validate found faults in $name.desktop"
  key() { sed -n "s/^$1=//p" "$desktop"; }
  [[ "$(key Name)" == "Lumenstave Configuration" ]] || fail "the desktop entry's Name is '$(key Name)'"
  exec_command="$(key Exec)"
  [[ -L "$root/usr/bin/${exec_command%% *}" ]] || fail "the desktop entry starts '$exec_command', which is not in usr/bin"
  icon="$(key Icon)"
  [[ -f "$root/usr/share/icons/hicolor/48x48/apps/$icon.png" && -f "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ]] \
    || fail "the desktop entry's icon '$icon' is not in the hicolor theme"
  grep -Eq '^Categories=(.*;)?Settings;' "$desktop" || fail "the desktop entry is not in the Settings category"
fi
if [[ -f "$metainfo" ]]; then
  appstreamcli validate --no-net "$metainfo" || fail "appstreamcli found faults in the metainfo"
  grep -q "<id>$metainfo_id</id>" "$metainfo" || fail "the metainfo's ID is not $metainfo_id"
  grep -q "<launchable type=\"desktop-id\">$name.desktop</launchable>" "$metainfo" \
    || fail "the metainfo does not launch $name.desktop"
  grep -q '<caption>' "$metainfo" || fail "the metainfo's screenshots have no captions"
fi

# --- lintian ----------------------------------------------------------------------
lintian --allow-root --display-info "$deb" >"$work/lintian.log" 2>&1
lintian_status=$?
echo "lintian:"
sed 's/^/  /' "$work/lintian.log"
if grep -q '^E:' "$work/lintian.log" || ((lintian_status != 0)); then
  fail "lintian reports errors (status $lintian_status)"
fi

# --- the installed command ------------------------------------------------------
# Started through the link in usr/bin: the program must resolve the link to
# find qml/ in its own folder, then read the simulated remote.
home="$work/home"
volume="$work/volume"
mkdir -p "$home" "$volume"
cat >"$volume/config.json" <<'JSON'
{"firmwareVersion":"1.0.0","productType":4,"forwardAKey":148,"forwardAModifier":0,"backAKey":149,"backAModifier":0,"blankAKey":66,"blankAModifier":0,"forwardBKey":147,"forwardBModifier":1,"backBKey":146,"backBModifier":0,"blankBKey":66,"blankBModifier":0,"keystrokeDelayTime":250}
JSON
(cd "$work" && HOME="$home" QT_QPA_PLATFORM=offscreen LUMENSTAVE_SIMULATED_VOLUME="$volume" \
  timeout 6 "$root/usr/bin/$name" >"$work/run.out" 2>"$work/run.err")
status=$?
if ((status != 124)); then
  fail "the command ended with status $status instead of running until stopped"
  cat "$work/run.out" "$work/run.err" >&2
fi
grep -q "Failed to start the UI" "$work/run.out" && fail "the command could not load its window"
grep -q "QML error in 'file:" "$work/run.err" && { fail "the window's documents gave warnings:"; cat "$work/run.err" >&2; }
grep -q "setting the cached file path to $volume/config.json" "$work/run.out" \
  || { fail "the command did not read the simulated remote"; cat "$work/run.out" >&2; }
# The installed compiled documents still match their documents' times: Qt took
# them, so it compiled nothing into the person's own QML cache.
compiled="$(find "$home" -name '*.qmlc' -o -name '*.jsc')"
[[ -z "$compiled" ]] || fail "the window's documents were compiled at start instead of taken from the package: $compiled"

if ((failures)); then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "all checks passed"
