#!/usr/bin/env bash
# One story on a demo station: an update package arrives and the operator
# installs it, then a fault is reported and support gets one archive. Every
# result stays under $BUILD/demo for you to look at; a new run starts afresh.
set -euo pipefail
BUILD=${1:-build}
BIN=$(cd "$BUILD/bin" && pwd)
mkdir -p "$BUILD/demo"
DEMO=$(cd "$BUILD/demo" && pwd)
chmod -R u+w "$DEMO" && find "$DEMO" -mindepth 1 -delete
export BIN DEMO
export STATION_DRIVE_C="$DEMO/drive_c"
echo "Demo station: drive C: is $STATION_DRIVE_C"
for part in scripts/demo.d/*.sh; do
  [ -f "$part" ] || continue
  echo
  echo "== $(sed -n 's/^# demo: //p' "$part")"
  bash "$part"
done
