# demo: an update package arrives: demo.Ov9, encrypted with the package password
set -euo pipefail
SRC="$DEMO/package"
mkdir -p "$SRC/Reports"
head -c 60000 /dev/urandom > "$SRC/Mirsal.exe"
head -c 20000 /dev/urandom > "$SRC/Reports/ShiftReport.dll"
printf '[Prices]\r\nAI95=56.10\r\n' > "$SRC/prices.ini"
# Entries 0 to Count - 2 are installed: three files. CDir is where the updater
# puts a file, Execute whether it runs it, Params its arguments ($10 is 16).
printf '%s\r\n' '[ExeFiles]' 'Count=4' \
  'File0=Mirsal.exe' 'CDir0=C:\KORA' 'Execute0=1' \
  'File1=Reports\ShiftReport.dll' 'CDir1=C:\KORA\Reports' \
  'File2=prices.ini' 'CDir2=C:\KORA\DB' 'Params2=$10' > "$SRC/FILES.ini"
echo "The manifest FILES.ini:"
tr -d '\r' < "$SRC/FILES.ini" | sed 's/^/  /'
(cd "$SRC" && zip -q -r -P HarborLanterns7351 "$DEMO/demo.Ov9" FILES.ini Mirsal.exe Reports prices.ini)
echo
echo "\$ upd-unzip -l demo.Ov9        ('*' marks an encrypted entry)"
"$BIN/upd-unzip" -l "$DEMO/demo.Ov9"
echo
echo "\$ upd-unzip -t -P HarborLanterns7351 demo.Ov9        (a check before it is sent: nothing written)"
"$BIN/upd-unzip" -t -P HarborLanterns7351 "$DEMO/demo.Ov9"
