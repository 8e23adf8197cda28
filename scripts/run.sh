#!/usr/bin/env bash
# Installs what is missing, builds, and runs Zorvista with simulated cameras plugged in.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh default
export ZEDRA_SIM="${ZEDRA_SIM:-usb:5,usb:35}"
# Plug and unplug simulated cameras while Zorvista runs by writing a new list here.
export ZEDRA_SIM_CONTROL="${ZEDRA_SIM_CONTROL:-${XDG_RUNTIME_DIR:-/tmp}/zedra-sim-control-$(id -u)}"
rm -f "$ZEDRA_SIM_CONTROL"
echo "run.sh: simulated cameras: $ZEDRA_SIM; to plug or unplug while it runs: echo usb:5,usb:6 > $ZEDRA_SIM_CONTROL" >&2
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  cat >&2 <<MSG
run.sh: no display: neither DISPLAY nor WAYLAND_DISPLAY is set, so Zorvista cannot open its window.
  From a desktop session it starts as it is; without one, use a virtual screen:
      xvfb-run -a bash scripts/run.sh
  To list the simulated cameras without a window:
      ZEDRA_SIM=$ZEDRA_SIM build/bin/zedra-list
MSG
  exit 1
fi
exec build/bin/Zorvista "$@"
