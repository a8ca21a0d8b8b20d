#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test; with TAVRIN_SANITIZERS=1 also the
# AddressSanitizer + UndefinedBehaviorSanitizer build's.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh default
# Timing-heavy tests (real threads, the display server) get one more try when the machine is busy.
ctest --preset default -j2 --repeat until-pass:2
if [ "${TAVRIN_SANITIZERS:-0}" = 1 ]; then
  ./scripts/build.sh asan
  ctest --preset asan -j2
fi
