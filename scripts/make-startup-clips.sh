#!/usr/bin/env bash
# Makes the seven start-up clips of the splash (frontend/public/startup/startup-{1..7}.mp4): the
# logo mark and name (frontend/public/zuvi-logo-horizontal.svg) on the splash's background, with
# a soft glow behind them in one of the brand's accents per clip. The logo fades in while it
# settles from a slightly smaller size; the clip ends fading back to the bare background, which
# the splash then fades away. 2.5 s each, 480x270 at 24 fps, H.264 (yuv420p, main profile, fast
# start) with a soft AAC chime, so that both WebKitGTK (GStreamer) and Chromium play them.
# The clips are committed; run this only to change them. Needs ffmpeg, rsvg-convert
# (librsvg2-bin) and ImageMagick; the name is drawn in the font fontconfig picks for the logo's sans-serif
# stack (DejaVu Sans Bold on Debian).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
out="$here/frontend/public/startup"
logo="$here/frontend/public/zuvi-logo-horizontal.svg"
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

rate=24
seconds=2.5
background=0x030306 # the splash's own background (frontend/index.html)
# Composed at twice the clip's size and scaled down at the end, so the growing logo moves in
# half-pixel steps instead of jittering by whole pixels.
width=960
height=540
# The logo's width in the composed frame once settled, and the share of it it starts from.
logo_width=520
start_scale=0.9
settle_seconds=1.4

# One glow colour (r g b) and chime tone per clip: the brand's accents.
glows=("168 85 247" "182 104 255" "124 58 237" "139 92 246" "76 155 255" "196 181 253" "69 221 187")
tones=(523.25 587.33 659.25 698.46 783.99 880.00 987.77)

# The logo, rendered large once and cropped to its drawing so that it centres on its own middle.
rsvg-convert --width 1344 --keep-aspect-ratio "$logo" -o "$work/logo-page.png"
convert "$work/logo-page.png" -trim +repage "$work/logo.png"

# Eased scale of the logo: from start_scale to 1 over settle_seconds (cubic ease-out), then still.
ease="(1-pow(1-min(t/$settle_seconds\,1)\,3))"
scale_w="trunc($logo_width*($start_scale+(1-$start_scale)*$ease)/2)*2"

for i in "${!glows[@]}"; do
  n=$((i + 1))
  read -r gr gg gb <<<"${glows[$i]}"
  # A wide elliptical glow, an eighth of the accent at its centre, falling off to the
  # background, drawn at the clip's own size. A light static grain keeps its dark shades from
  # banding into rings once they are quantised to 8-bit YUV.
  glow="exp(-(pow((X-W/2)/(W*0.36)\,2)+pow((Y-H/2)/(H*0.46)\,2)))*0.13"
  grain="random(1)*3"
  ffmpeg -hide_banner -loglevel error -y -f lavfi \
    -i "color=c=$background:s=480x270:d=1,format=rgb24,geq=r='3+($gr-3)*$glow+$grain':g='3+($gg-3)*$glow+$grain':b='6+($gb-6)*$glow+$grain'" \
    -frames:v 1 "$work/glow-$n.png"

  video="[0:v]scale=${width}:${height}:flags=neighbor[glow];"
  video+="[1:v]format=rgba,scale=w='$scale_w':h=-2:eval=frame:flags=lanczos,fade=t=in:st=0:d=0.7:alpha=1[mark];"
  video+="[glow][mark]overlay=x='(W-w)/2':y='(H-h)/2':eval=frame:format=auto,"
  video+="scale=480:270:flags=area,format=yuv420p,fade=t=out:st=2.0:d=0.5:color=$background[v]"
  audio="sine=frequency=${tones[$i]}:sample_rate=44100,volume=0.25,afade=t=in:d=0.2,afade=t=out:st=1.2:d=1.3"
  ffmpeg -hide_banner -loglevel error -y \
    -loop 1 -framerate "$rate" -t "$seconds" -i "$work/glow-$n.png" \
    -loop 1 -framerate "$rate" -t "$seconds" -i "$work/logo.png" \
    -f lavfi -t "$seconds" -i "$audio" \
    -filter_complex "$video" -map "[v]" -map 2:a -shortest -r "$rate" \
    -c:v libx264 -profile:v main -pix_fmt yuv420p -preset veryslow -crf 22 -tune grain -x264-params aq-mode=3 -g 48 \
    -c:a aac -b:a 32k -ac 1 \
    -movflags +faststart -map_metadata -1 -fflags +bitexact -flags:v +bitexact -flags:a +bitexact \
    "$out/startup-$n.mp4"
done
du -cb "$out"/startup-*.mp4 | tail -1
