#!/usr/bin/env bash
# The start-up table: time to the first frame and resident memory then, for each display (a real X
# server, Xvfb with Mesa's software OpenGL, as on machines without a GPU driver; and offscreen),
# each scene graph renderer (the one chosen at start, opengl, software), archives of COUNTS
# recordings, a first start (no preferences, no cache) and a second start. Prints a Markdown table;
# the CPU time at the first frame (all threads, and the main thread's share) is steadier than the
# wall clock on a busy machine.
# Usage: bench/startup-table.sh [path/to/tavrin]
#   COUNTS="0 10000 100000" DISPLAYS="xvfb offscreen" RENDERERS="auto opengl software" RUNS=2
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
app="$(realpath "${1:-$here/../build/bin/tavrin}")"
counts="${COUNTS:-0 10000 100000}"
displays="${DISPLAYS:-xvfb offscreen}"
renderers="${RENDERERS:-auto opengl software}"
runs="${RUNS:-2}"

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

start_xvfb() {
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$workdir/display" 2>"$workdir/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 1 100); do
    [ -s "$workdir/display" ] && return 0
    sleep 0.1
  done
  echo "Xvfb did not start" >&2
  cat "$workdir/xvfb.log" >&2
  exit 1
}

echo "| display | renderer | recordings | start | first frame | CPU then (main thread) | resident then | resident settled | drawn with |"
echo "|---|---|---|---|---|---|---|---|---|"
for display in $displays; do
  if [ "$display" = xvfb ]; then
    [ -n "$xvfb_pid" ] || start_xvfb
    platform=(env QT_QPA_PLATFORM=xcb DISPLAY=":$(head -n1 "$workdir/display")")
  else
    platform=(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen)
  fi
  for renderer in $renderers; do
    option=()
    [ "$renderer" = auto ] || option=("--renderer=$renderer")
    for count in $counts; do
      for run in $(seq 1 "$runs"); do
        # startup.sh: a fresh home each time, a first, a second and a third start.
        "${platform[@]}" "$here/startup.sh" "$count" "$app" "${option[@]}" >"$workdir/out" 2>&1 || true
        python3 - "$display" "$renderer" "$count" "$workdir/out" <<'PY'
import re, sys
display, renderer, count, output = sys.argv[1:5]
rows, start, drawn = {}, None, "?"
for line in open(output, encoding="utf-8", errors="replace"):
    header = re.match(r"\d+ recordings, (\w+) start:", line)
    if header:
        start = header.group(1)
        rows[start] = {}
        continue
    graph = re.match(r"\s*Scene graph: (\w+)", line)
    if graph:
        drawn = graph.group(1)
    figure = re.match(r"\s*(First frame|Settled) after (\d+) ms; resident memory (\d+) kB", line)
    if figure and start:
        rows[start][figure.group(1)] = (int(figure.group(2)), int(figure.group(3)) / 1024)
    cpu = re.search(r"CPU (\d+) ms \(main thread (\d+) ms\)", line)
    if cpu and start and line.lstrip().startswith("First frame"):
        rows[start]["CPU"] = f"{cpu.group(1)} ms ({cpu.group(2)} ms)"
for start in ("first", "second"):
    frame = rows.get(start, {}).get("First frame")
    settled = rows.get(start, {}).get("Settled")
    print(f"| {display} | {renderer} | {int(count):,} | {start} | "
          + (f"{frame[0]} ms | {rows[start].get('CPU', '–')} | {frame[1]:.0f} MB" if frame else "– | – | –")
          + (f" | {settled[1]:.0f} MB" if settled else " | –") + f" | {drawn} |")
PY
      done
    done
  done
done
