#!/usr/bin/env bash
# Sets everything up and starts Tarvoni. Without a display it starts the program under
# Xvfb just long enough to save a screenshot of the main window.
set -euo pipefail
cd "$(dirname "$0")"
source tools/setup.sh
setup_packages
build_program build -DCMAKE_BUILD_TYPE=RelWithDebInfo

prog="build/Tarvoni/Tarvoni"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$prog"
fi

echo "Nessun display grafico: avvio Tarvoni sotto Xvfb per una schermata di prova."
shot="$PWD/build/schermata-menu.png"
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$PWD/build/xdg-runtime}"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  "$1" & pid=$!
  for i in $(seq 1 50); do
    sleep 0.2
    if xwininfo -root -tree 2>/dev/null | grep -q "Gestione Diploma delle Tarvoni"; then break; fi
  done
  sleep 1
  import -window root "$2"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
' _ "$prog" "$shot"
echo "Schermata salvata in: $shot"
