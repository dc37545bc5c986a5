#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs each for a bounded time.
#
#   scripts/fuzz.sh [seconds] [target...]    (default 60 seconds per target, every target)
#
# Targets, each over the code the program itself runs on such input:
#   device_settings  the remote's config.json: reader, writer, keystroke translation
#   usb_listing      the macOS USB listing as system_profiler prints it
#   app_settings     the application settings file
#   disk_answers     the disk service's (UDisks2's) answers and signals, of any
#                    D-Bus type, through a real connection into Qt (Linux)
#
# The targets are compiled directly from their units, without Qt (but for
# disk_answers, which links QtDBus and libdbus), against the
# system's nlohmann-json, fmt, spdlog's headers and libplist. Inputs that a run
# discovers go to build-fuzz/corpus/TARGET (outside version control); the seeds
# in tests/ are only read. Exits non-zero when an input crashes a target,
# breaks an invariant or runs past the time limit; the input is kept as
# build-fuzz/crash-*, timeout-* or oom-*.
set -euo pipefail

seconds="${1:-60}"
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || ((seconds < 1)); then
  echo "usage: $0 [seconds] [device_settings|usb_listing|app_settings|disk_answers ...]" >&2
  exit 2
fi
shift || true
targets=("$@")
if ((${#targets[@]} == 0)); then targets=(device_settings usb_listing app_settings disk_answers); fi

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${LUMEN_FUZZ_BUILD_DIR:-$root/build-fuzz}"
cxx="${LUMEN_FUZZ_CXX:-clang++-16}"
mkdir -p "$out"

# libstdc++ 12 offers <expected> only when __cpp_concepts >= 202002L, which
# clang 16 implements but does not advertise, so the macro is raised by hand
# (and the redefinition warning silenced). clang 14 is not enough: it cannot
# compile the conditionally trivial destructors of std::expected and
# std::variant (P0848), which arrived in clang 16.
build() {
  local target=$1
  shift
  "$cxx" -std=c++2b -g -O1 \
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer \
    -Wall -Wextra -Werror -Wno-macro-redefined -D__cpp_concepts=202002L \
    -DJSON_USE_IMPLICIT_CONVERSIONS=0 -DSPDLOG_FMT_EXTERNAL \
    -I"$root/src" \
    "$root/tests/fuzz/fuzz_$target.cpp" "$@" -o "$out/fuzz_$target"
}

# run TARGET MAX_LEN DICTIONARY SEEDS...   (an empty DICTIONARY: none)
run() {
  local target=$1 max_len=$2 dict=$3
  shift 3
  mkdir -p "$out/corpus/$target"
  echo "== fuzz_$target for ${seconds}s"
  "$out/fuzz_$target" \
    -max_total_time="$seconds" -timeout=25 -max_len="$max_len" -print_final_stats=1 \
    ${dict:+"-dict=$dict"} -artifact_prefix="$out/" \
    "$out/corpus/$target" "$@"
}

for target in "${targets[@]}"; do
  case "$target" in
    device_settings)
      build device_settings "$root/src/util/settings_model.cpp" "$root/src/util/settings_translation.cpp" \
        "$root/src/util/json_text.cpp" -lfmt
      # 100 KB: room for nesting far beyond the parser's limit.
      run device_settings 102400 "$root/tests/fuzz/device_settings.dict" "$root/tests/fuzz/corpus"
      ;;
    usb_listing)
      build usb_listing "$root/src/util/usb_listing.cpp" "$root/src/util/json_text.cpp" \
        $(pkg-config --cflags --libs libplist-2.0) -lfmt
      run usb_listing 262144 "$root/tests/fuzz/usb_listing.dict" "$root/tests/data/usb" \
        "$root/tests/fuzz/corpus_usb_listing"
      ;;
    app_settings)
      build app_settings "$root/src/util/app_settings.cpp" "$root/src/util/json_text.cpp" -lfmt
      run app_settings 102400 "$root/tests/fuzz/app_settings.dict" "$root/tests/fuzz/corpus_app_settings"
      ;;
    disk_answers)
      # Qt's headers want position-independent code; its libraries are not
      # instrumented, so the sanitizers watch our reading of what Qt hands over.
      build disk_answers -fPIC "$root/src/platform/linux/disk_answers.cpp" \
        $(pkg-config --cflags --libs Qt6DBus dbus-1)
      # The inputs are programs of choices, not texts: no dictionary.
      run disk_answers 4096 "" "$root/tests/fuzz/corpus_disk_answers"
      ;;
    *)
      echo "unknown fuzz target: $target" >&2
      exit 2
      ;;
  esac
done
