# demo: a fault is reported (Настройка > Создать отчет об ошибке, "Полный отчет")
set -euo pipefail
OUT="$DEMO/ErrorReport.7z"
TEXT=$(printf '12.12 10:15\nPump 3 stops after the first litre.')
echo "\$ station-host error-report --full --text '...' --out $OUT"
"$BIN/station-host" error-report --full --text "$TEXT" --out "$OUT"
echo "(exit status $?: created and checked)"
echo
echo "What support gets: \$ 7z l -p914 ErrorReport.7z"
7z l -p914 "$OUT" | sed -n '/^   Date/,$p'
echo "\$ 7z t -p914 ErrorReport.7z"
7z t -p914 "$OUT" | grep -E "^Everything is Ok|ERROR"
