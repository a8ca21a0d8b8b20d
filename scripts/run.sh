#!/usr/bin/env bash
# Installs what is missing, builds, and starts the app (offscreen when there is no display).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh app
./scripts/build.sh app
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
  echo "No display: running offscreen."
fi
runtime="${XDG_RUNTIME_DIR:-$HOME/.cache/tavrin-runtime-$(id -u)}"
echo "Watch link socket: $runtime/tavrin/watch.sock"
echo "Archive:           ${XDG_DATA_HOME:-$HOME/.local/share}/tavrin/group.kestrune.tavrin/"
echo "Send a recording:  build/bin/tavrin-watch send FILE.m4a"
exec build/bin/tavrin "$@"
