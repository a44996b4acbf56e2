#!/usr/bin/env bash
# Screenshots of the real program in a window, under a virtual display, into
# docs/: the settings menu open, the error report dialog, its progress panel
# and the final message; then the open dialog of an update package and the
# message once the package is queued. Mouse and keys come from xdotool, at
# places measured on this layout; openbox draws the window frames a station's
# desktop would.
# Needs Xvfb, openbox, xdotool, xwd (x11-apps) and python3:
#   apt-get install xvfb openbox xdotool x11-apps
set -euo pipefail
BUILD=${1:-build}
OUT=${2:-docs}
for tool in Xvfb openbox xdotool xwd python3; do
  command -v "$tool" >/dev/null || { echo "screenshots: $tool is missing (apt-get install xvfb openbox xdotool x11-apps)" >&2; exit 2; }
done
BIN=$(cd "$BUILD/bin" && pwd)
mkdir -p "$OUT"
WORK=$(mktemp -d /tmp/station-shots-XXXXXX)
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  chmod -R u+w "$WORK" && rm -rf "$WORK"
}
trap cleanup EXIT

# The demo's station, with a main database large enough that the report runs
# for some seconds and its progress can be seen.
export STATION_DRIVE_C="$WORK/drive_c"
BIN="$BIN" DEMO="$WORK" bash scripts/demo.d/10-station.sh >/dev/null
head -c 40000000 /dev/urandom > "$STATION_DRIVE_C/KORA/DB/MIRSALDB.FDB"
# The demo's update package, where the operator saved it from support's mail;
# the open dialog starts in the host's working directory.
OPERATOR="$WORK/home/operator"
mkdir -p "$OPERATOR/Загрузки" "$OPERATOR/.local/share"
BIN="$BIN" DEMO="$WORK" bash scripts/demo.d/20-package.sh >/dev/null
mv "$WORK/demo.Ov9" "$OPERATOR/Загрузки/Mirsal-9.4.2.Ov9"
printf 'Обновление 9.4.2: новый отчет смены.\n' > "$OPERATOR/Загрузки/Mirsal-9.4.2.txt"

Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$WORK/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 50); do [ -s "$WORK/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -1 "$WORK/display")"
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1

# The window that has the focus, once it is another than $1.
focused_after() {
  local w
  for _ in $(seq 100); do
    w=$(xdotool getactivewindow 2>/dev/null || true)
    [ -n "$w" ] && [ "$w" != "$1" ] && { echo "$w"; return; }
    sleep 0.1
  done
  echo "screenshots: no new window appeared" >&2
  exit 1
}
snap() {
  xwd -root -silent > "$WORK/screen.xwd"
  python3 scripts/xwd2png.py "$WORK/screen.xwd" "$OUT/$1.png"
  echo "screenshots: $OUT/$1.png"
}

(cd "$OPERATOR/Загрузки" && HOME="$OPERATOR" exec "$BIN/station-host") &
pids+=($!)
host=$(focused_after "")
sleep 0.5
xdotool mousemove --window "$host" 100 10 click 1       # Настройка
sleep 0.5
xdotool mousemove --window "$host" 160 73               # Создать отчет об ошибке
sleep 0.5
snap settings-menu
xdotool click 1

dialog=$(focused_after "$host")
sleep 1
# The radio button first: a click right after typed Cyrillic text can be lost
# while xdotool changes the keyboard map back.
xdotool mousemove --window "$dialog" 20 253 click 1      # Полный отчет
sleep 0.3
xdotool mousemove --window "$dialog" 200 145 click 1     # the memo's "Описание:" line
sleep 0.3
xdotool key End
xdotool type --delay 80 " 12.12 10:15, колонка 3 встает после первого литра"
sleep 0.8
snap report-dialog

xdotool mousemove --window "$dialog" 142 487 click 1     # Создать
focused_after "$dialog" >/dev/null                          # the save dialog
sleep 1
xdotool type --delay 20 "$STATION_DRIVE_C/ErrorReport.7z"     # C:\ErrorReport.7z
xdotool key Return
for _ in $(seq 100); do [ -d "$STATION_DRIVE_C/KORA/Office/ErrorReport" ] && break; sleep 0.1; done
sleep 2.5
snap report-progress

# The message comes once the archive is written and checked and the staging
# directory is gone.
for _ in $(seq 600); do
  [ -f "$STATION_DRIVE_C/ErrorReport.7z" ] && [ ! -d "$STATION_DRIVE_C/KORA/Office/ErrorReport" ] && break
  sleep 0.1
done
sleep 1.5
snap report-created
7z t -p914 "$STATION_DRIVE_C/ErrorReport.7z" | grep -q "^Everything is Ok" && echo "screenshots: the report it made tests good"

xdotool key Return                                          # OK
sleep 1

xdotool mousemove --window "$host" 100 10 click 1       # Настройка
sleep 0.5
xdotool mousemove --window "$host" 160 52 click 1       # Установить обновление Мирсал из файла
open=$(focused_after "$host")
sleep 1.5
# The file chooser comes up larger than this screen, on "Recently Used".
xdotool windowsize "$open" 640 440
sleep 0.5
xdotool mousemove --window "$open" 70 150 click 1       # Places: the working directory
sleep 0.8
xdotool mousemove --window "$open" 243 96 click 1       # the package (the .txt beside it is filtered out)
sleep 0.8
snap update-open-dialog

xdotool key Return                                          # Open
for _ in $(seq 300); do [ -f "$STATION_DRIVE_C/KORA/Update/MirsalUpdate.ini" ] && break; sleep 0.1; done
sleep 1.5
snap update-queued
grep -q "Mirsal.exe" "$STATION_DRIVE_C/KORA/Update/MirsalUpdate.ini" && echo "screenshots: the package is in the queue"
