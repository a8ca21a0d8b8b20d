#!/usr/bin/env bash
# Soak: the real app under a private X server for MINUTES minutes (default 15) with an arrival every
# 2 s, playback started and stopped, memo edits, searches and re-locks; reports descriptors,
# threads, resident memory and processes started at the start, every minute and after a settle.
# Usage: bench/soak.sh [MINUTES] [path/to/tavrin] [path/to/tavrin-watch] [--check ...more soak.py options]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
minutes="${1:-15}"
app="${2:-$here/../build/bin/tavrin}"
tool="${3:-$here/../build/bin/tavrin-watch}"
shift $(( $# < 3 ? $# : 3 ))
exec "$here/../tests/e2e/run-under-xvfb.sh" /usr/bin/python3 "$here/soak.py" \
  --minutes "$minutes" --app "$app" --tool "$tool" "$@"
