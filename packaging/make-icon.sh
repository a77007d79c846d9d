#!/usr/bin/env bash
# Draws the application icon (teal rounded tile, white "T" of three linked nodes) and
# writes src/res/tessaly.ico with 16, 32 and 48 pixel 32-bit images. Run by hand after
# changing the artwork; the build uses the committed .ico.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/src/res/tessaly.ico}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Master artwork on a 256-pixel canvas.
convert -size 256x256 gradient:'#1aa394-#0d5c55' \
  \( -size 256x256 xc:none -fill white -draw 'roundrectangle 8,8 247,247 52,52' \) \
  -alpha set -compose dst-in -composite -compose over \
  -fill none -stroke '#ffffff30' -strokewidth 6 -draw 'roundrectangle 11,11 244,244 49,49' \
  -stroke white -strokewidth 30 -draw 'line 64,82 192,82' -draw 'line 128,82 128,178' \
  -stroke none -fill white \
  -draw 'circle 64,82 64,110' -draw 'circle 192,82 192,110' -draw 'circle 128,186 128,218' \
  -fill '#0f6f66' -draw 'circle 64,82 64,96' -draw 'circle 192,82 192,96' -draw 'circle 128,186 128,202' \
  "$tmp/master.png"

for s in 16 32 48; do
  convert "$tmp/master.png" -filter Lanczos -resize ${s}x${s} -define png:color-type=6 "PNG32:$tmp/icon$s.png"
done
# BMP-style entries (not PNG) so every Windows version and resource compiler reads them.
convert "$tmp/icon16.png" "$tmp/icon32.png" "$tmp/icon48.png" -define icon:format=bmp "$out"
echo "wrote $out"
