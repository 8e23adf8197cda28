#!/usr/bin/env bash
# Installs what is missing, builds, and runs with simulated cameras plugged in.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh default
export ZEDRA_SIM="${ZEDRA_SIM:-usb:5,usb:35}"
exec build/bin/zedra-list "$@"
