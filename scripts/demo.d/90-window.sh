# demo: the real window
set -euo pipefail
echo "All of it stays in $DEMO; to click through it in the real window: make gui"
