#!/usr/bin/env bash
# Frame times on Xvfb (Mesa's software OpenGL, as on machines without a GPU driver) while a list of
# COUNT recordings scrolls and while a recording's waveform plays, at phone, laptop and full-HD
# window sizes, with the opengl and the software scene graph renderer.
# Usage: bench/frame-times.sh [COUNT] [path/to/frame_times]   SIZES="390x844 1280x800 1920x1080"
set -euo pipefail
count="${1:-10000}"
bench="$(realpath "${2:-$(dirname "$0")/../build/bin/frame_times}")"
sizes="${SIZES:-390x844 1280x800 1920x1080}"
archive="${TMPDIR:-/tmp}/tavrin-bench-frames-$count"
container="$archive/data/tavrin/group.kestrune.tavrin"
if [ ! -f "$archive/.complete" ]; then
  rm -rf "$archive"
  mkdir -p "$container"
  ffmpeg -v error -f lavfi -i "sine=duration=3" -ar 8000 -c:a pcm_u8 "$archive/template.wav"
  # The newest recording, the one the detail plays: a minute of speech-like sound.
  ffmpeg -v error -f lavfi -i "aevalsrc=exprs='(0.2+0.7*abs(sin(2*PI*0.7*t)))*sin(2*PI*300*t)':s=16000:d=60" \
    "$container/261231_235959_${count}.wav"
  python3 - "$archive" "$count" <<'PY'
import shutil, sys
archive, count = sys.argv[1], int(sys.argv[2])
container = archive + "/data/tavrin/group.kestrune.tavrin"
for i in range(count - 1):
    day, rest = 1 + i % 28, i // 28
    stamp = "24%02d%02d_%02d%02d%02d" % (1 + rest // 3600 % 12, day, rest // 60 % 24, rest % 60, i % 60)
    shutil.copyfile(f"{archive}/template.wav", f"{container}/{stamp}_{i + 1}.wav")
PY
  touch "$archive/.complete"
fi

workdir="$(mktemp -d)"
xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$workdir"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$workdir/display" 2>"$workdir/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 1 100); do
  [ -s "$workdir/display" ] && break
  sleep 0.1
done
export DISPLAY=":$(head -n1 "$workdir/display")" QT_QPA_PLATFORM=xcb
mkdir -p "$workdir/config" "$workdir/cache" "$workdir/runtime"
chmod 700 "$workdir/runtime"
export XDG_CONFIG_HOME="$workdir/config" XDG_DATA_HOME="$archive/data" XDG_CACHE_HOME="$workdir/cache" \
       XDG_RUNTIME_DIR="$workdir/runtime"
for size in $sizes; do
  for renderer in opengl software; do
    "$bench" --renderer "$renderer" --size "$size" 2>/dev/null | sed 's/^/  /;1s/^  //'
  done
done
