#!/usr/bin/env bash
# Renders the entry page's raster icons from frontend/public/favicon.svg with ImageMagick:
# favicon-32x32.png and favicon.ico (16, 32 and 48 pixels). The results are committed; run this
# only after changing the drawing.
set -euo pipefail
public="$(cd "$(dirname "$0")/.." && pwd)/frontend/public"
convert -background none -density 384 "$public/favicon.svg" -resize 32x32 -strip "PNG32:$public/favicon-32x32.png"
convert -background none -density 384 "$public/favicon.svg" -define icon:auto-resize=48,32,16 -strip "$public/favicon.ico"
