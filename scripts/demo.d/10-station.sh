# demo: the station: its files, and the control program's menu with the plug-in loaded
set -euo pipefail
C="$STATION_DRIVE_C"
mkdir -p "$C/KORA/DB/RORADAD" "$C/KORA/LogFiles" "$C/WINDOWS"
# The two databases, the logs with the file list, the three configuration
# files, and the updater that will find the queue (never run here).
head -c 300000 /dev/urandom > "$C/KORA/DB/MIRSALDB.FDB"
head -c 80000 /dev/zero > "$C/KORA/DB/RORADAD/RORADAD.FDB"
seq 1 400 | sed 's/^/10:15 pump 3: no pulse from the counter, try /' > "$C/KORA/LogFiles/pumps.log"
seq 1 200 | sed 's/^/09:00 shift 12 receipt /' > "$C/KORA/LogFiles/shift.log"
printf 'C:\\KORA\\Mirsal.exe\r\nC:\\KORA\\DB\\MIRSALDB.FDB\r\n' > "$C/KORA/LogFiles/FileList.txt"
printf '[Station]\r\nPumps=4\r\n' > "$C/WINDOWS/cnf.ini"
printf '[Gsm]\r\nPort=COM2\r\n' > "$C/WINDOWS/xmgsm.ini"
printf '[Visual]\r\nTheme=Day\r\n' > "$C/WINDOWS/cnfvisual.ini"
printf 'MZ updater stand-in\n' > "$C/KORA/MirsalUpdate.exe"
(cd "$C" && find . -type f | sort | sed 's|^\./|  C:\\|; s|/|\\|g')
echo
echo "\$ station-host --headless menu        (the menu the operator sees)"
"$BIN/station-host" --headless menu
