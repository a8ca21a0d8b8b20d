#!/usr/bin/env bash
# Start-up figures with an archive of COUNT recordings (half wav, half m4a, 3 s each): time from
# process start to the first frame, to the published list and to the published lengths, and the
# resident memory at each and once the start has settled (search texts made, freed memory handed
# back), for a first start (no preferences, no cache) and a second start.
# Usage: bench/startup.sh [COUNT] [path/to/tavrin] [APP OPTIONS...], e.g. --renderer=software.
# Offscreen unless QT_QPA_PLATFORM says otherwise (xcb with DISPLAY for an X server; see
# bench/startup-table.sh for Xvfb). Archives are kept in $TMPDIR for reuse.
set -euo pipefail
count="${1:-1000}"
app="${2:-$(dirname "$0")/../build/bin/tavrin}"
shift $(( $# < 2 ? $# : 2 ))
archive="${TMPDIR:-/tmp}/tavrin-bench-archive-$count"
container="$archive/data/tavrin/group.kestrune.tavrin"
if [ ! -f "$archive/.complete" ]; then
  rm -rf "$archive"
  mkdir -p "$container"
  ffmpeg -v error -f lavfi -i "sine=duration=3" -ar 8000 -c:a pcm_u8 "$archive/template.wav"
  ffmpeg -v error -f lavfi -i "sine=duration=3" -c:a aac "$archive/template.m4a"
  python3 - "$archive" "$count" <<'PY'
import shutil, sys
archive, count = sys.argv[1], int(sys.argv[2])
container = archive + "/data/tavrin/group.kestrune.tavrin"
for i in range(count):
    day, rest = 1 + i % 28, i // 28
    stamp = "24%02d%02d_%02d%02d%02d" % (1 + rest // 3600 % 12, day, rest // 60 % 24, rest % 60, i % 60)
    ext = "wav" if i % 2 == 0 else "m4a"
    shutil.copyfile(f"{archive}/template.{ext}", f"{container}/{stamp}_{i + 1}.{ext}")
PY
  touch "$archive/.complete"
fi
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/config" "$home/cache" "$home/runtime"
chmod 700 "$home/runtime"
export XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$archive/data" XDG_CACHE_HOME="$home/cache" \
       XDG_RUNTIME_DIR="$home/runtime" QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
for run in "first start" "second start" "third start"; do
  echo "$count recordings, $run:"
  "$app" --measure-startup "$@" 2>&1 | grep -E "^(Scene graph|First frame|Archive (listed|lengths)|Settled)" | sed 's/^/  /'
done
echo "preference file: $(du -k "$home/config/tavrin/preferences.plist" | cut -f1) KiB;" \
     "duration cache: $(du -k "$home/cache/tavrin/durations.cache" 2>/dev/null | cut -f1) KiB"
