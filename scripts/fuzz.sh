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
#   disk_listing     macOS's diskutil answers (the list of external disks, one disk's info)
#   layout_file      layout files and imported records, read back and written again
#   window_state     the window's state file, read back and written again (against Qt)
#   backup_names     the names in the backups folder, read as backups' ids
#   version_page     the firmware version page: charset decoding, body text, version check
#   disk_answers     the disk service's (UDisks2's) answers and signals, of any D-Bus
#                    type, through a real connection into Qt (Linux; links libdbus)
#
# Most targets are compiled directly from their units, without Qt, against
# the system's nlohmann-json, fmt, spdlog's headers and libplist; the units
# that need Qt are compiled the same way against the system's Qt 6, with moc
# run on their headers. Extra arguments for libFuzzer (-runs=N, -jobs=N,
# -fork=N, ...) go in LUMEN_FUZZ_ARGS. Inputs that a run discovers go to
# build-fuzz/corpus/TARGET (outside version control); the seeds in tests/ are
# only read. Exits non-zero when an input crashes a target, breaks an
# invariant or runs past the time limit; the input is kept as
# build-fuzz/crash-*, timeout-* or oom-*.
#
# A new target is tests/fuzz/fuzz_NAME.cpp, its name in TARGETS below and an
# entry in the case of build_and_run.
set -euo pipefail

TARGETS=(device_settings usb_listing app_settings disk_listing layout_file window_state backup_names version_page
  disk_answers)

usage() {
  echo "usage: $0 [seconds] [target...]; targets: ${TARGETS[*]}" >&2
  exit 2
}

seconds="${1:-60}"
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || ((seconds < 1)); then usage; fi
shift || true
targets=("$@")
if ((${#targets[@]} == 0)); then targets=("${TARGETS[@]}"); fi
for target in "${targets[@]}"; do
  [[ " ${TARGETS[*]} " == *" $target "* ]] || { echo "unknown fuzz target: $target" >&2; usage; }
done

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${LUMEN_FUZZ_BUILD_DIR:-$root/build-fuzz}"
cxx="${LUMEN_FUZZ_CXX:-clang++-16}"
read -r -a extra <<<"${LUMEN_FUZZ_ARGS:-}"
mkdir -p "$out"
src="$root/src"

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
    -I"$src" -I"$root/tests/fuzz" \
    "$root/tests/fuzz/fuzz_$target.cpp" "$@" -o "$out/fuzz_$target"
}

# The moc output for a header whose class has Q_OBJECT, as a source to compile.
moc() {
  local header=$1 generated
  generated="$out/moc_$(basename "$header" .h).cpp"
  "$(pkg-config --variable=libexecdir Qt6Core)/moc" -I"$src" "$header" -o "$generated"
  echo "$generated"
}

# Qt's headers need position-independent code; its own code is not
# instrumented, so only our units are fuzzed, as intended.
qt() { echo -fPIC $(pkg-config --cflags --libs "$@"); }

# run TARGET MAX_LEN DICTIONARY SEEDS...   (an empty DICTIONARY: none)
run() {
  local target=$1 max_len=$2 dict=$3
  shift 3
  mkdir -p "$out/corpus/$target"
  echo "== fuzz_$target for ${seconds}s"
  "$out/fuzz_$target" \
    -max_total_time="$seconds" -timeout=25 -max_len="$max_len" -print_final_stats=1 \
    ${dict:+"-dict=$dict"} -artifact_prefix="$out/" "${extra[@]}" \
    "$out/corpus/$target" "$@"
}

fuzz="$root/tests/fuzz"
build_and_run() {
  case "$1" in
    device_settings)
      build device_settings "$src/util/settings_model.cpp" "$src/util/settings_translation.cpp" \
        "$src/util/json_text.cpp" -lfmt
      # 100 KB: room for nesting far beyond the parser's limit.
      run device_settings 102400 "$fuzz/device_settings.dict" "$fuzz/corpus"
      ;;
    usb_listing)
      build usb_listing "$src/util/usb_listing.cpp" "$src/util/json_text.cpp" \
        $(pkg-config --cflags --libs libplist-2.0) -lfmt
      run usb_listing 262144 "$fuzz/usb_listing.dict" "$root/tests/data/usb" "$fuzz/corpus_usb_listing"
      ;;
    app_settings)
      build app_settings "$src/util/app_settings.cpp" "$src/util/json_text.cpp" -lfmt
      run app_settings 102400 "$fuzz/app_settings.dict" "$fuzz/corpus_app_settings"
      ;;
    disk_listing)
      build disk_listing "$src/util/disk_listing.cpp" "$src/util/usb_listing.cpp" "$src/util/json_text.cpp" \
        $(pkg-config --cflags --libs libplist-2.0) -lfmt
      run disk_listing 131072 "$fuzz/disk_listing.dict" "$root/tests/data/diskutil" "$fuzz/corpus_disk_listing"
      ;;
    layout_file)
      build layout_file "$src/layout_file.cpp" "$src/settings.cpp" "$(moc "$src/settings.h")" \
        "$src/util/settings_model.cpp" "$src/util/settings_translation.cpp" "$src/util/json_text.cpp" \
        "$src/util/file_io.cpp" $(qt Qt6Core) -lfmt
      # Past the layout's own size limit of 64 KiB.
      run layout_file 81920 "$fuzz/layout_file.dict" "$fuzz/corpus_layout_file" "$fuzz/corpus"
      ;;
    window_state)
      build window_state "$src/window_state.cpp" "$(moc "$src/window_state.h")" "$src/util/file_io.cpp" \
        "$src/util/json_text.cpp" "$src/util/logging.cpp" "$src/util/paths.cpp" "$src/util/write_lock.cpp" \
        $(qt Qt6Quick) -lfmt
      run window_state 81920 "$fuzz/window_state.dict" "$fuzz/corpus_window_state"
      ;;
    backup_names)
      build backup_names "$src/util/backups.cpp" "$src/util/file_io.cpp" "$src/util/paths.cpp" \
        "$src/util/write_lock.cpp" -lfmt
      # File names are at most 255 bytes; a little more shows that nothing depends on it.
      run backup_names 512 "$fuzz/backup_names.dict" "$fuzz/corpus_backup_names"
      ;;
    version_page)
      build version_page "$src/util/web.cpp" "$src/util/curl_library.cpp" -ldl -lfmt
      # Past the reply's own size limit of 1 MiB is not needed: every part of
      # the reading is linear in the size.
      run version_page 65536 "$fuzz/version_page.dict" "$fuzz/corpus_version_page"
      ;;
    disk_answers)
      build disk_answers "$src/platform/linux/disk_answers.cpp" $(qt Qt6DBus dbus-1)
      # The inputs are programs of choices, not texts: no dictionary.
      run disk_answers 4096 "" "$fuzz/corpus_disk_answers"
      ;;
  esac
}

for target in "${targets[@]}"; do build_and_run "$target"; done
