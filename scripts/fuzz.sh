#!/usr/bin/env bash
# Builds the device settings fuzz target with clang's libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer, and runs it for a bounded time.
#
#   scripts/fuzz.sh [seconds]      (default 60)
#
# The target is compiled directly from the two settings units, without Qt,
# against the system's nlohmann-json and fmt. Inputs that the run discovers go
# to build-fuzz/corpus (outside version control); the seeds in
# tests/fuzz/corpus are only read. Exits non-zero when an input crashes the
# target or breaks an invariant; the input is kept as build-fuzz/crash-*.
set -euo pipefail

seconds="${1:-60}"
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || ((seconds < 1)); then
  echo "usage: $0 [seconds]" >&2
  exit 2
fi

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${LUMEN_FUZZ_BUILD_DIR:-$root/build-fuzz}"
cxx="${LUMEN_FUZZ_CXX:-clang++-16}"
mkdir -p "$out/corpus"

# libstdc++ 12 offers <expected> only when __cpp_concepts >= 202002L, which
# clang 16 implements but does not advertise, so the macro is raised by hand
# (and the redefinition warning silenced). clang 14 is not enough: it cannot
# compile the conditionally trivial destructors of std::expected and
# std::variant (P0848), which arrived in clang 16.
"$cxx" -std=c++2b -g -O1 \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer \
  -Wall -Wextra -Werror -Wno-macro-redefined -D__cpp_concepts=202002L \
  -DJSON_USE_IMPLICIT_CONVERSIONS=0 \
  -I"$root/src" \
  "$root/tests/fuzz/fuzz_device_settings.cpp" \
  "$root/src/util/settings_model.cpp" \
  "$root/src/util/settings_translation.cpp" \
  -lfmt -o "$out/fuzz_device_settings"

"$out/fuzz_device_settings" \
  -max_total_time="$seconds" -timeout=25 -max_len=4096 -print_final_stats=1 \
  -dict="$root/tests/fuzz/device_settings.dict" \
  -artifact_prefix="$out/" \
  "$out/corpus" "$root/tests/fuzz/corpus"
