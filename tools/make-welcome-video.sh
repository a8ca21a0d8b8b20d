#!/usr/bin/env bash
# Renders the guide's looping clip: an orange waveform breathing on a dark card, 4 s, no sound.
set -euo pipefail
out="${1:-$(dirname "$0")/../Tavrin/Archive/bundle/welcome.mov}"
ffmpeg -v error -y \
  -f lavfi -i "aevalsrc=0.6*sin(2*PI*3*t)*sin(2*PI*180*t)+0.25*sin(2*PI*0.5*t)*sin(2*PI*330*t):s=8000:d=4" \
  -f lavfi -i "color=c=0x1C1C1E:s=250x300:r=25:d=4" \
  -filter_complex "[0:a]showwaves=s=250x160:mode=cline:rate=25:colors=0xFF9500[w];[1:v][w]overlay=0:70:format=auto,format=yuv420p[v]" \
  -map "[v]" -c:v libx264 -preset veryslow -crf 32 -movflags +faststart -t 4 "$out"
ls -l "$out"
