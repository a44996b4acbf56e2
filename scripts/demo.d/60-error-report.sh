# demo: an error report from a small station (station-host error-report --full, then 7z l and 7z t)
set -euo pipefail
C="$STATION_DRIVE_C"
mkdir -p "$C/KORA/DB/RORADAD" "$C/KORA/LogFiles" "$C/WINDOWS"
head -c 200000 /dev/urandom > "$C/KORA/DB/MIRSALDB.FDB"
head -c 50000 /dev/zero > "$C/KORA/DB/RORADAD/RORADAD.FDB"
printf '[Station]\r\nPumps=4\r\n' > "$C/WINDOWS/cnf.ini"
printf '[Gsm]\r\nPort=COM2\r\n' > "$C/WINDOWS/xmgsm.ini"
seq 1 500 | sed 's/^/10:15 pump 3: no pulse /' > "$C/KORA/LogFiles/pumps.log"
printf 'C:\\KORA\\Mirsal.exe\r\n' > "$C/KORA/LogFiles/FileList.txt"
OUT="$C/ErrorReport.7z"
echo "\$ station-host error-report --full --text '...' --out $OUT"
"$BIN/station-host" error-report --full --text "$(printf '12.12 10:15\nPump 3 stops after the first litre.')" --out "$OUT"
echo "7z lists it (password 914):"
7z l -p914 "$OUT" | sed -n '/^   Date/,$p'
7z t -p914 "$OUT" | grep -E "^Everything is Ok|ERROR" || true
echo
echo "Without the 7-Zip library no report is made, and the exit status says so:"
SEVENZIP_LIB=/nonexistent/7z.so "$BIN/station-host" error-report --full --out "$C/none.7z" || echo "(exit status $?)"
