# demo: an update package installed through the host (station-host install-update)
set -euo pipefail
# A station of its own: earlier steps leave files in C:\KORA\Update\AUTO\.
export STATION_DRIVE_C="$STATION_DRIVE_C/install-demo"
mkdir -p "$STATION_DRIVE_C"
SRC="$STATION_DRIVE_C/upd-src"
mkdir -p "$SRC"
head -c 30000 /dev/urandom > "$SRC/Mirsal.exe"
echo "price list" > "$SRC/prices.dll"
printf '[ExeFiles]\r\nCount=3\r\nFile0=bin\\Mirsal.exe\r\nCDir0=C:\\KORA\r\nExecute0=1\r\nFile1=prices.dll\r\nParams1=$10\r\n' > "$SRC/FILES.ini"
PKG="$STATION_DRIVE_C/update-9.Ov9"
(cd "$SRC" && zip -q -P HarborLanterns7351 "$PKG" Mirsal.exe prices.dll FILES.ini)
mkdir -p "$STATION_DRIVE_C/KORA/Update"
printf '; queue of the updater\r\n[FILES]\r\nold.dll=\r\n[old.dll]\r\nCDir=C:\\KORA\r\n' > "$STATION_DRIVE_C/KORA/Update/MirsalUpdate.ini"
touch "$STATION_DRIVE_C/KORA/MirsalUpdate.exe"
echo "\$ station-host install-update update-9.Ov9"
"$BIN/station-host" install-update "$PKG" && echo "(exit status 0)"
echo
echo "C:\\KORA\\Update now holds: $(cd "$STATION_DRIVE_C/KORA/Update" && ls | tr '\n' ' ')"
echo "and the queue MirsalUpdate.ini (CP1251, CR LF) reads:"
tr -d '\r' < "$STATION_DRIVE_C/KORA/Update/MirsalUpdate.ini" | sed 's/^/  /'
echo
echo "the same package made with another password is not installed:"
(cd "$SRC" && zip -q -P not-the-password "$STATION_DRIVE_C/other.Ov9" Mirsal.exe prices.dll FILES.ini)
cp "$STATION_DRIVE_C/KORA/Update/MirsalUpdate.ini" "$STATION_DRIVE_C/queue-before"
"$BIN/station-host" install-update "$STATION_DRIVE_C/other.Ov9" || echo "(exit status $?)"
cmp -s "$STATION_DRIVE_C/queue-before" "$STATION_DRIVE_C/KORA/Update/MirsalUpdate.ini" && echo "the queue is unchanged"
