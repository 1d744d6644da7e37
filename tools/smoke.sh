#!/usr/bin/env bash
# Smoke run of the real executable from its laid-out program directory, under Xvfb:
# it starts, shows the main window, ends through "&Esci" typed as keys, and leaves the
# database intact. Usage: tools/smoke.sh <program dir> (run inside xvfb-run).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/xwait.sh"
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$src"/. "$work"/
rm -f "$work/Tarvoni.lck"
rows_before=$(sqlite3 "$work/Tarvoni.mdb" "SELECT count(*) FROM Tarvoni")

"$work/Tarvoni" &
pid=$!
# A sanitizer build on a busy machine takes a while to show its first window.
if ! wait_window "Gestione Diploma delle Tarvoni" 300; then
  echo "smoke: the main window did not appear"; kill "$pid" 2>/dev/null; exit 1
fi
sleep 1
import -window root "$work/smoke.png"
if ! not_blank "$work/smoke.png"; then echo "smoke: the screenshot is blank"; kill "$pid"; exit 1; fi
mkdir -p "${SMOKE_SHOTS:-/tmp}" && cp "$work/smoke.png" "${SMOKE_SHOTS:-/tmp}/smoke-menu.png"

# No window manager under Xvfb: give the window the keyboard focus, then type.
wid=$(xdotool search --onlyvisible --name "Gestione Diploma delle Tarvoni" | tail -1)
xdotool windowfocus --sync "$wid"
xdotool key alt+e
for _ in $(seq 1 50); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.2
done
if kill -0 "$pid" 2>/dev/null; then echo "smoke: \"&Esci\" did not end the program"; kill "$pid"; exit 1; fi
wait "$pid" || { echo "smoke: the program ended with an error"; exit 1; }

[ "$(sqlite3 "$work/Tarvoni.mdb" "PRAGMA integrity_check")" = ok ] || { echo "smoke: database damaged"; exit 1; }
rows_after=$(sqlite3 "$work/Tarvoni.mdb" "SELECT count(*) FROM Tarvoni")
[ "$rows_before" = "$rows_after" ] || { echo "smoke: rows $rows_before -> $rows_after"; exit 1; }
echo "smoke: started, showed the main window, ended through Esci; database intact ($rows_after rows)"
