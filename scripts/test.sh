#!/usr/bin/env bash
# Installs what is missing (the test tools too), builds everything and runs
# every test.
#   scripts/test.sh             the normal build in build/
#   scripts/test.sh --sanitize  AddressSanitizer and UndefinedBehaviorSanitizer, in build-asan/
set -euo pipefail
cd "$(dirname "$0")/.."

build=build
# A build folder that scripts/run.sh configured first has the tests left out.
options=(-DLUMEN_BUILD_TESTS=ON -DLUMEN_BUILD_BENCHMARKS=ON)
if [[ "${1:-}" == "--sanitize" ]]; then
  build=build-asan
  options+=(-DLUMEN_SANITIZE=ON -DLUMEN_BUILD_BENCHMARKS=OFF)
  export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
fi

bash scripts/install-deps.sh --test

# The C++ sources keep the checked-in .clang-format layout.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
fi

cmake -S . -B "$build" -G Ninja "${options[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)"
cd "$build"
ctest --output-on-failure -j2
