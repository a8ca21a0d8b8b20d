#!/usr/bin/env bash
# Configures and builds one build preset (default: "default", everything; "app": the app and the
# watch tool only, in the default build tree).
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"
configure="$preset"
[ "$preset" = app ] && configure=default
cmake --preset "$configure" >/dev/null
cmake --build --preset "$preset"
