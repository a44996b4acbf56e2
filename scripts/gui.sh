#!/usr/bin/env bash
# The host's window with the plug-in, on the demo station (made first by the
# demo when it is not there). Without a display it runs under xvfb-run, where
# it starts but nobody sees it: scripts/screenshots.sh takes pictures there.
set -euo pipefail
BUILD=${1:-build}
if [ ! -d "$BUILD/demo/drive_c" ]; then
  echo "gui: making the demo station first (make demo)"
  scripts/demo.sh "$BUILD" >/dev/null
fi
export STATION_DRIVE_C=$(cd "$BUILD/demo/drive_c" && pwd)
echo "gui: drive C: is $STATION_DRIVE_C; the plug-in's commands are under Настройка"
if [ -n "${DISPLAY:-}" ]; then
  exec "$BUILD/bin/station-host"
fi
echo "gui: no display (DISPLAY is not set): running under xvfb-run, where nothing can be seen; Ctrl-C ends it"
exec xvfb-run -a -s "-screen 0 1024x768x24" "$BUILD/bin/station-host"
