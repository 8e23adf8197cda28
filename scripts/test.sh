#!/usr/bin/env bash
# Installs what is missing, builds and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh default
export QT_QPA_PLATFORM=offscreen
ctest --preset default -j "${ZEDRA_JOBS:-$(nproc)}"
