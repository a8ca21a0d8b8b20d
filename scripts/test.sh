#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (then the sanitizer build's tests).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh default
ctest --preset default -j2
if [ "${TAVRIN_SKIP_SANITIZERS:-0}" != 1 ]; then
  ./scripts/build.sh asan
  ctest --preset asan -j2
fi
