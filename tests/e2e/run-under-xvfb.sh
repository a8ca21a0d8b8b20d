#!/usr/bin/env bash
# Runs CMD under a private X server (Xvfb on a free display) and a private D-Bus session, with
# Qt's accessibility bridge on, so that AT-SPI can see and drive the Qt windows it starts.
#   tests/e2e/run-under-xvfb.sh CMD [ARGS...]
# TAVRIN_XVFB_SCREEN sets the screen (default 1280x1024x24), TAVRIN_E2E_LANGUAGE the app's language
# (LANGUAGE, default ko).
set -euo pipefail

if [ $# -eq 0 ]; then
  echo "usage: $0 CMD [ARGS...]" >&2
  exit 2
fi

if [ "${TAVRIN_XVFB_INNER:-}" = 1 ]; then
  # Inside the private session bus: services it starts (the accessibility bus) need the display.
  unset TAVRIN_XVFB_INNER
  dbus-update-activation-environment DISPLAY XDG_RUNTIME_DIR
  export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
  # The app speaks Korean whatever this machine's language; a test asks for English itself.
  export LANGUAGE="${TAVRIN_E2E_LANGUAGE:-ko}"
  export QT_QPA_PLATFORM=xcb
  exec "$@"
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

# Xvfb picks a free display itself and writes its number once it accepts connections; without
# -noreset it restarts whenever its last client leaves, refusing connections meanwhile.
Xvfb -displayfd 3 -screen 0 "${TAVRIN_XVFB_SCREEN:-1280x1024x24}" -nolisten tcp -noreset 3>"$workdir/display" 2>"$workdir/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 1 100); do
  [ -s "$workdir/display" ] && break
  if ! kill -0 "$xvfb_pid" 2>/dev/null; then
    echo "Xvfb did not start:" >&2
    cat "$workdir/xvfb.log" >&2
    exit 1
  fi
  sleep 0.1
done
if [ ! -s "$workdir/display" ]; then
  echo "Xvfb did not report a display" >&2
  exit 1
fi
export DISPLAY=":$(head -n1 "$workdir/display")"

if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -w "${XDG_RUNTIME_DIR}" ]; then
  mkdir -m 700 "$workdir/runtime"
  export XDG_RUNTIME_DIR="$workdir/runtime"
fi

status=0
TAVRIN_XVFB_INNER=1 dbus-run-session -- "$0" "$@" || status=$?
exit "$status"
