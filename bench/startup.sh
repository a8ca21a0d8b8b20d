#!/usr/bin/env bash
# Start-up figure: time from process start to the first frame of the archive, and resident memory
# then, with an archive of 1,000 recordings (500 wav, 500 m4a of 3 s). Runs offscreen.
set -euo pipefail
app="${1:-$(dirname "$0")/../build/bin/tavrin}"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
container="$home/data/tavrin/group.kestrune.tavrin"
mkdir -p "$container" "$home/config" "$home/cache" "$home/runtime"
chmod 700 "$home/runtime"
ffmpeg -v error -f lavfi -i "sine=duration=3" -ar 16000 "$home/template.wav"
ffmpeg -v error -f lavfi -i "sine=duration=3" -c:a aac "$home/template.m4a"
for i in $(seq 0 499); do
  stamp=$(printf "2405%02d_0930%02d" $((1 + i % 28)) $((i % 60)))
  cp "$home/template.wav" "$container/${stamp}_$((2 * i)).wav"
  cp "$home/template.m4a" "$container/${stamp}_$((2 * i + 1)).m4a"
done
export XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
       XDG_RUNTIME_DIR="$home/runtime" QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
for run in 1 2 3; do
  "$app" --measure-startup 2>&1 | grep "First frame"
done
