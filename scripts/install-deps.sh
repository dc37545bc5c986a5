#!/usr/bin/env bash
# Installs the Debian 12 packages that building and running need, and with
# --test also those that the tests, benchmarks, fuzzing and packaging need.
# Idempotent: when everything is present it only checks and returns.
#   scripts/install-deps.sh          build and run (scripts/run.sh)
#   scripts/install-deps.sh --test   and test (scripts/test.sh, CI)
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config git
  # Qt 6.4, with qmlcachegen for the compiled documents
  qt6-base-dev qt6-declarative-dev qt6-declarative-dev-tools
  qml6-module-qtquick qml6-module-qtquick-window qml6-module-qtquick-layouts
  qml6-module-qtquick-controls qml6-module-qtquick-templates
  qml6-module-qtquick-dialogs qml6-module-qt-labs-folderlistmodel
  qml6-module-qtqml-workerscript qml6-module-qtquick-shapes
  qml6-module-qtqml qml6-module-qtqml-models
  # libraries
  libspdlog-dev libfmt-dev nlohmann-json3-dev libplist-dev libcurl4-openssl-dev
  # the start-up helper on Linux: Xlib, GLX and fontconfig, which Qt loads anyway
  libx11-dev libglx-dev libfontconfig-dev
  # a display for the window where there is none: Xvfb with Mesa's OpenGL
  xvfb xauth libgl1-mesa-dri libegl-mesa0 fonts-dejavu-core
)

test_packages=(
  # the layout check of the C++ sources
  clang-format
  # Qt Quick tests
  qml6-module-qttest
  # what a screen reader sees: the accessibility bus and its Python bindings,
  # on a private session bus
  at-spi2-core python3-pyatspi gir1.2-atspi-2.0 python3-gi dbus-bin dbus-daemon
  # the pointer's clicks of a person in those tests (XTest, through Python's ctypes)
  libxtst6
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev time
  # finding the remote on Linux: a private bus with a fake disk service, the
  # real one on a loop device of a FAT image
  dbus-daemon python3-dbusmock udisks2 udev dosfstools util-linux
  # a slow file system of the tests' own (FUSE), to stop saves at random points
  fuse3 libfuse3-dev
  clang-14 libclang-rt-14-dev openssl
  # libFuzzer build of scripts/fuzz.sh: std::expected needs clang 16 or later
  clang-16 libclang-rt-16-dev
  # its disk service target marshals messages of any D-Bus type with libdbus
  libdbus-1-dev
  # the Windows platform layer, cross-compiled and run under Wine
  g++-mingw-w64-x86-64-posix wine64
  # the Debian package (cpack's dependency list through dpkg-shlibdeps, which
  # needs file) and its checks
  dpkg-dev file lintian desktop-file-utils appstream
)

case "${1:-}" in
  "") ;;
  --test) packages+=("${test_packages[@]}") ;;
  *)
    echo "usage: $0 [--test]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
