#!/usr/bin/env bash
# Makes the seven start-up clips of the splash (frontend/public/startup/startup-{1..7}.mp4) from
# ffmpeg's own generated sources: 2.5 s each, 480x270 at 24 fps, H.264 (yuv420p, main profile,
# fast start) with a soft AAC chime, so that both WebKitGTK (GStreamer) and Chromium play them.
# The clips are committed; run this only to change them. Needs ffmpeg; the word mark uses
# DejaVu Sans Bold (fonts-dejavu-core) when it is installed and is left out otherwise.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
out="$here/frontend/public/startup"
mkdir -p "$out"

size=480x270
rate=24
seconds=2.5
font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf

# One generated background per clip; each is cut to the clip's length below.
backgrounds=(
  "gradients=s=$size:r=$rate:c0=0x07070a:c1=0x45ddbb:c2=0x0e639c:n=3:speed=0.02:seed=11"
  "mandelbrot=s=$size:r=$rate:start_scale=2.2:end_scale=0.9:inner=black"
  "gradients=s=$size:r=$rate:c0=0x030306:c1=0xa855f7:c2=0x45ddbb:n=3:type=radial:speed=0.03:seed=7"
  "life=s=120x68:r=$rate:mold=12:life_color=0x45ddbb:death_color=0x030306:mold_color=0x0e639c:seed=5,scale=$size:flags=neighbor"
  "gradients=s=$size:r=$rate:c0=0x101018:c1=0xfbbf24:c2=0xa855f7:n=3:type=circular:speed=0.02:seed=3"
  "cellauto=s=120x68:r=$rate:rule=110:seed=9,scale=$size:flags=neighbor,colorchannelmixer=rr=0.10:gg=0.45:bb=0.40"
  "gradients=s=$size:r=$rate:c0=0x030306:c1=0x0e639c:c2=0x34d399:n=3:type=spiral:speed=0.02:seed=21"
)
tones=(523.25 587.33 659.25 698.46 783.99 880.00 987.77)

for i in "${!backgrounds[@]}"; do
  n=$((i + 1))
  video="${backgrounds[$i]},format=yuv420p"
  if [[ -f "$font" ]]; then
    video+=",drawtext=fontfile=$font:text=Zuvi:fontsize=54:fontcolor=white@0.92:x=(w-tw)/2:y=(h-th)/2:shadowcolor=black@0.6:shadowx=2:shadowy=2"
  fi
  video+=",fade=t=in:st=0:d=0.4,fade=t=out:st=2.0:d=0.5"
  audio="sine=frequency=${tones[$i]}:sample_rate=44100,volume=0.25,afade=t=in:d=0.2,afade=t=out:st=1.2:d=1.3"
  ffmpeg -hide_banner -loglevel error -y \
    -f lavfi -t "$seconds" -i "$video" \
    -f lavfi -t "$seconds" -i "$audio" \
    -map 0:v -map 1:a -shortest \
    -c:v libx264 -profile:v main -pix_fmt yuv420p -preset veryslow -crf 32 -g 48 \
    -c:a aac -b:a 32k -ac 1 \
    -movflags +faststart -map_metadata -1 -fflags +bitexact -flags:v +bitexact -flags:a +bitexact \
    "$out/startup-$n.mp4"
done
du -cb "$out"/startup-*.mp4 | tail -1
