# demo: the operator installs it (Настройка > Установить обновление Мирсал из файла)
set -euo pipefail
C="$STATION_DRIVE_C"
echo "\$ station-host install-update $DEMO/demo.Ov9"
"$BIN/station-host" install-update "$DEMO/demo.Ov9"
echo "(exit status $?: queued)"
echo
echo "What the updater will find in C:\\KORA\\Update\\: $(cd "$C/KORA/Update" && ls | tr '\n' ' ')"
echo "Its queue MirsalUpdate.ini, as written (CP1251, CR LF):"
tr -d '\r' < "$C/KORA/Update/MirsalUpdate.ini" | sed 's/^/  /'
echo
echo "A package made with another password is not installed, and the queue stays as it was:"
(cd "$DEMO/package" && zip -q -r -P not-the-password "$DEMO/foreign.Ov9" .)
cp "$C/KORA/Update/MirsalUpdate.ini" "$DEMO/queue-before"
"$BIN/station-host" install-update "$DEMO/foreign.Ov9" || echo "(exit status $?: not installed)"
cmp -s "$DEMO/queue-before" "$C/KORA/Update/MirsalUpdate.ini" && echo "the queue is unchanged"
rm -f "$DEMO/queue-before"
