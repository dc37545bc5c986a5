#!/usr/bin/env bash
# Remakes the window's images in qml/assets/ from the vector sources in art/,
# and the preview sheet docs/art-preview.png that shows them all on a light
# and a dark background.
#
# Needs these Debian packages (this script installs nothing):
#   librsvg2-bin        rsvg-convert: SVG to PNG
#   icoutils            icotool: packs the application icon's ICO
#   fonts-dejavu-core   DejaVu Sans, the logo's wordmark
#   fontconfig          fc-list: checks that the font is there
#
# The outputs are committed, so building and testing the program never need
# these tools. Run it from anywhere after editing anything under art/:
#   scripts/make-assets.sh                 images and preview sheet
#   scripts/make-assets.sh --no-preview    images only
#
# What it writes:
#   icons (art/icons/NAME.svg, 24 unit grid)  qml/assets/NAME.png, NAME@2x.png, NAME@3x.png
#   logo  (art/logo.svg, art/logo-dark.svg)   qml/assets/logo.png, logo@2x.png, logo@3x.png (and logo-dark*)
#   application icon                          qml/assets/app-icon.ico (16, 32, 48, 256 px)
#                                             qml/assets/app-icon.png (256 px)
#   desktop menu icon (hicolor theme)         packaging/linux/icons/NxN.png (16 to 512 px)
# Qt Quick picks NAME@2x.png / NAME@3x.png by itself on screens with a
# device-pixel ratio of 2 or 3, so the documents name only NAME.png.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
art="$root/art"
assets="$root/qml/assets"
preview_out="$root/docs/art-preview.png"

make_preview=1
case "${1:-}" in
  "") ;;
  --no-preview) make_preview=0 ;;
  -h|--help) sed -n '2,24p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
  *) echo "make-assets: unknown option: $1 (try --help)" >&2; exit 2 ;;
esac

fail() { echo "make-assets: $*" >&2; exit 1; }

# --- tools -----------------------------------------------------------------
for tool in rsvg-convert:librsvg2-bin icotool:icoutils fc-list:fontconfig base64:coreutils; do
  command -v "${tool%%:*}" >/dev/null 2>&1 \
    || fail "${tool%%:*} not found; install the Debian package ${tool#*:}"
done
# A missing font would silently fall back to another one and change the logo.
for style in Book Bold; do
  [[ -n "$(fc-list ":family=DejaVu Sans:style=$style" family)" ]] \
    || fail "font 'DejaVu Sans $style' not found; install the Debian package fonts-dejavu-core"
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

mkdir -p "$assets"

# render SVG OUT ZOOM: the SVG's own size times ZOOM (1, 2, 3)
render_zoom() {
  rsvg-convert --zoom "$3" --format png --output "$2" "$1" \
    || fail "rendering $1 at zoom $3 failed"
}
# render SVG OUT SIZE: a square of SIZE pixels
render_square() {
  rsvg-convert --width "$3" --height "$3" --format png --output "$2" "$1" \
    || fail "rendering $1 at $3 px failed"
}
# png_size FILE: prints "WIDTH HEIGHT" from the PNG header
png_size() {
  local hex
  hex="$(od -An -tx1 -j16 -N8 "$1" | tr -d ' \n')"
  echo "$((16#${hex:0:8})) $((16#${hex:8:8}))"
}
# expect_size FILE WIDTH HEIGHT
expect_size() {
  local got
  got="$(png_size "$1")"
  [[ "$got" == "$2 $3" ]] || fail "$1 is $got px, expected $2 $3"
}

# --- icons and logo: base size, @2x and @3x ---------------------------------
icons=(forward reverse blank close remove help dropdown-carot error)
for name in "${icons[@]}"; do
  src="$art/icons/$name.svg"
  [[ -f "$src" ]] || fail "missing source $src"
  render_zoom "$src" "$assets/$name.png" 1
  render_zoom "$src" "$assets/$name@2x.png" 2
  render_zoom "$src" "$assets/$name@3x.png" 3
  expect_size "$assets/$name.png" 24 24
  expect_size "$assets/$name@3x.png" 72 72
done

for name in logo logo-dark; do
  # rendered from art/ itself, so that the logo's reference to app-icon.svg resolves
  render_zoom "$art/$name.svg" "$assets/$name.png" 1
  render_zoom "$art/$name.svg" "$assets/$name@2x.png" 2
  render_zoom "$art/$name.svg" "$assets/$name@3x.png" 3
  read -r w h < <(png_size "$assets/$name.png")
  expect_size "$assets/$name@2x.png" $((2 * w)) $((2 * h))
  expect_size "$assets/$name@3x.png" $((3 * w)) $((3 * h))
done

# --- application icon ---------------------------------------------------------
# 16 and 32 px come from the simplified drawing, 48 and 256 px from the full one.
render_square "$art/app-icon-small.svg" "$work/icon-16.png" 16
render_square "$art/app-icon-small.svg" "$work/icon-32.png" 32
render_square "$art/app-icon.svg" "$work/icon-48.png" 48
render_square "$art/app-icon.svg" "$work/icon-256.png" 256
# The 256 px image is stored PNG-compressed, as Windows expects for that size.
icotool --create --output="$assets/app-icon.ico" \
  "$work/icon-16.png" "$work/icon-32.png" "$work/icon-48.png" --raw="$work/icon-256.png" \
  || fail "packing app-icon.ico failed"
cp "$work/icon-256.png" "$assets/app-icon.png"

# The desktop menu's icon at the hicolor theme's usual sizes, for the Linux package;
# the package takes art/app-icon.svg itself as the scalable one.
hicolor="$root/packaging/linux/icons"
mkdir -p "$hicolor"
for s in 16 22 24 32 48 64 128 256 512; do
  if ((s <= 32)); then src="$art/app-icon-small.svg"; else src="$art/app-icon.svg"; fi
  render_square "$src" "$hicolor/${s}x${s}.png" "$s"
  expect_size "$hicolor/${s}x${s}.png" "$s" "$s"
done

# The ICO must hold exactly the four sizes.
sizes="$(icotool --list "$assets/app-icon.ico" | sed -n 's/.*--width=\([0-9]*\) --height=\([0-9]*\).*/\1x\2/p' | sort -n | tr '\n' ' ')"
[[ "$sizes" == "16x16 32x32 48x48 256x256 " ]] || fail "app-icon.ico holds '$sizes', expected 16, 32, 48 and 256 px"

echo "make-assets: wrote $(find "$assets" -maxdepth 1 -type f \( -name '*.png' -o -name '*.ico' \) | wc -l) files to ${assets#"$root"/}"

[[ $make_preview == 1 ]] || exit 0

# --- preview sheet ------------------------------------------------------------
# One panel per theme, each image at its real pixel size. The monochrome icons
# are tinted as the window tints them; the error badge keeps its own colours.
# Everything is embedded as data, so the sheet shows exactly the committed files.
icotool --extract --output="$work" "$assets/app-icon.ico" || fail "reading back app-icon.ico failed"

uri() { printf 'data:image/png;base64,%s' "$(base64 -w0 "$1")"; }
# image X Y FILE [FILTER]: an <image> at the file's own size
image() {
  local w h filter=""
  read -r w h < <(png_size "$3")
  [[ -n "${4:-}" ]] && filter=" filter=\"url(#$4)\""
  printf '<image x="%s" y="%s" width="%s" height="%s" href="%s"%s/>\n' "$1" "$2" "$w" "$h" "$(uri "$3")" "$filter"
}
label() { printf '<text x="%s" y="%s" class="%s">%s</text>\n' "$1" "$2" "$3" "$4"; }

# ico_image SIZE: the image of that size read back from the ICO
ico_image() {
  local f
  f="$(find "$work" -name "app-icon_*_${1}x${1}x*.png" | head -n 1)"
  [[ -n "$f" ]] || fail "app-icon.ico has no $1 px image"
  echo "$f"
}

# panel Y BACKGROUND TEXT_CLASS TINT THEME [EXTRA_LOGO]
panel() {
  local y=$1 bg=$2 cls=$3 tint=$4 theme=$5 extra_logo=${6:-} x s f
  printf '<rect x="0" y="%s" width="%s" height="%s" fill="%s"/>\n' "$y" "$sheet_w" "$panel_h" "$bg"
  label 24 $((y + 28)) "$cls" "$theme"
  image 24 $((y + 44)) "$(ico_image 256)"
  # the logo at 2x and 1x (and the variant made for this theme, if any)
  image 304 $((y + 44)) "$assets/logo@2x.png"
  image 304 $((y + 140)) "$assets/logo.png"
  if [[ -n "$extra_logo" ]]; then
    image 536 $((y + 140)) "$assets/$extra_logo.png"
    label 760 $((y + 166)) "$cls small" "$extra_logo.png"
  fi
  # the small sizes read back from the ICO
  x=304
  for s in 16 32 48; do
    f="$(ico_image "$s")"
    image "$x" $((y + 248 - s)) "$f"
    label "$x" $((y + 264)) "$cls small" "$s"
    x=$((x + s + 24))
  done
  # icons at 1x, then at 3x
  x=560
  for name in "${icons[@]}"; do
    if [[ $name == error ]]; then image "$x" $((y + 200)) "$assets/$name.png"
    else image "$x" $((y + 200)) "$assets/$name.png" "$tint"; fi
    x=$((x + 40))
  done
  x=304
  for name in "${icons[@]}"; do
    if [[ $name == error ]]; then image "$x" $((y + 284)) "$assets/$name@3x.png"
    else image "$x" $((y + 284)) "$assets/$name@3x.png" "$tint"; fi
    label "$x" $((y + 372)) "$cls small" "$name"
    x=$((x + 100))
  done
}

sheet_w=1110
panel_h=392
{
  printf '<svg xmlns="http://www.w3.org/2000/svg" width="%s" height="%s">\n' "$sheet_w" $((2 * panel_h))
  cat <<'EOF'
<defs>
  <style>
    text { font-family: "DejaVu Sans"; font-size: 15px; }
    .small { font-size: 11px; }
    .on-light { fill: #5F5B66; }
    .on-dark { fill: #B9B5C2; }
  </style>
  <!-- keep the alpha, replace the colour: what icon.color does in the window -->
  <filter id="tint-light" color-interpolation-filters="sRGB">
    <feColorMatrix type="matrix" values="0 0 0 0 0.110  0 0 0 0 0.106  0 0 0 0 0.122  0 0 0 0.87 0"/>
  </filter>
  <filter id="tint-dark" color-interpolation-filters="sRGB">
    <feColorMatrix type="matrix" values="0 0 0 0 1  0 0 0 0 1  0 0 0 0 1  0 0 0 1 0"/>
  </filter>
</defs>
EOF
  panel 0 "#FAFAFA" on-light tint-light "Light theme"
  panel "$panel_h" "#303030" on-dark tint-dark "Dark theme" logo-dark
  printf '</svg>\n'
} > "$work/preview.svg"

mkdir -p "$(dirname "$preview_out")"
rsvg-convert --format png --output "$preview_out" "$work/preview.svg" || fail "rendering the preview sheet failed"
echo "make-assets: wrote ${preview_out#"$root"/}"
