#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test; with TAVRIN_SANITIZERS=1 also the
# AddressSanitizer + UndefinedBehaviorSanitizer build's.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh default
ctest --preset default -j2
if [ "${TAVRIN_SANITIZERS:-0}" = 1 ]; then
  ./scripts/build.sh asan
  ctest --preset asan -j2
fi
