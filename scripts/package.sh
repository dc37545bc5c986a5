#!/usr/bin/env bash
# Builds the Debian package lumenstave-configuration_<version>_<arch>.deb with
# `cpack -G DEB` from the install rules, in the build folder (default: build).
# The version is the build's version record, without the tag's "v".
#   scripts/package.sh [BUILD_FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."

build="${1:-build}"
bash scripts/install-deps.sh --test
cmake -S . -B "$build" -G Ninja >/dev/null
# The program and the compressed manual page and changelog: all that the
# install rules take from the build folder.
cmake --build "$build" -j"$(nproc)" --target lumenstave-configuration lumen_package_docs
cd "$build"
rm -f lumenstave-configuration_*.deb
cpack -G DEB >/dev/null
echo "$(pwd)/$(ls lumenstave-configuration_*.deb)"
