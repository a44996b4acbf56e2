# demo: what today's tools write: WinZip AES, Deflate64, BZip2, zip -s parts, Zip64; upd-unzip -t
set -euo pipefail
SRC="$STATION_DRIVE_C/new-src"
mkdir -p "$SRC/BIN"
seq 1 20000 | sed 's/^/price line /' > "$SRC/BIN/prices.txt"
head -c 150000 /dev/urandom > "$SRC/BIN/station.dll"
cd "$SRC"
7z a -bso0 -tzip -mem=AES256 -pdemo-pw "$STATION_DRIVE_C/aes.Ov9" .
7z a -bso0 -tzip -mm=Deflate64 "$STATION_DRIVE_C/d64.zip" .
7z a -bso0 -tzip -mm=BZip2 "$STATION_DRIVE_C/bz.zip" .
zip -qr -fz -s 64k "$STATION_DRIVE_C/split.zip" .
cd - >/dev/null
echo "an AES-256 package (the method behind AES is shown, marked AES):"
"$BIN/upd-unzip" -l "$STATION_DRIVE_C/aes.Ov9"
echo "tested with the package password, nothing written:"
"$BIN/upd-unzip" -t -P demo-pw "$STATION_DRIVE_C/aes.Ov9"
echo "Deflate64 and BZip2 as 7z writes them, tested (only the verdict with -q):"
"$BIN/upd-unzip" -t -q "$STATION_DRIVE_C/d64.zip"
"$BIN/upd-unzip" -t -q "$STATION_DRIVE_C/bz.zip"
echo "zip -s parts $(cd "$STATION_DRIVE_C" && ls split.z* | tr '\n' ' ')with Zip64 records, extracted:"
"$BIN/upd-unzip" -q -r -d "$STATION_DRIVE_C/split-out" "$STATION_DRIVE_C/split.zip"
diff -r "$SRC" "$STATION_DRIVE_C/split-out" && echo "identical"
echo "one byte of the AES package changed: its authentication code does not match (exit status 1):"
python3 -c "import sys; d = bytearray(open(sys.argv[1], 'rb').read()); d[5000] ^= 1; open(sys.argv[2], 'wb').write(d)" \
  "$STATION_DRIVE_C/aes.Ov9" "$STATION_DRIVE_C/bad.Ov9"
"$BIN/upd-unzip" -t -q -P demo-pw "$STATION_DRIVE_C/bad.Ov9" || echo "exit status $?"
