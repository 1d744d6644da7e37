#!/usr/bin/env bash
# shellcheck disable=SC2317  # the functions of the EXIT trap look unreachable to it
# Runs the real WSJT-X (Debian's package) under an Xvfb of its own, set to send its UDP
# messages to 127.0.0.1:<port>, and has it decode one FT8 recording: a .wav, or a message
# that ft8sim turns into one first. It goes on running (heartbeats, status) until it is sent
# SIGTERM or SIGINT, its parent ends, or WSJTX_PROVA_SECONDI (default 300) pass; then it
# stops WSJT-X and its decoder jt9 and leaves no process, shared memory or file behind.
#
#   tools/wsjtx-prova.sh <port> <file.wav | "CQ IQ1XCN JN34">
#
# Environment: WSJTX_PROVA_CALL and WSJTX_PROVA_LOCATORE, the station WSJT-X is set to
# (default IZ0XYZ, JN61FV); WSJTX_PROVA_SCHERMATA, a .png the main window is saved to every
# second, for checking what WSJT-X shows (needs ImageMagick's import); WSJTX_PROVA_ALLTXT, a
# file that WSJT-X's decode log (ALL.TXT, one line per decode) is copied to at the end;
# WSJTX_PROVA_ORA (yyMMdd_hhmmss), the UTC time of the recording made from a message, which
# WSJT-X writes into ALL.TXT.
#
# What WSJT-X 2.6.1 does on a first run here (Debian 12, Xvfb, no sound card, no rig), and
# how it is kept quiet:
# - It reads $XDG_CONFIG_HOME/WSJT-X.ini (QSettings); a fresh HOME and XDG_CONFIG_HOME keep
#   the user's own settings out of reach and ours out of theirs. With MyCall and MyGrid set
#   it opens no Settings dialog; without a sound card or a rig it shows no dialog either.
# - Its lock file, its temporary folder (decoded.txt, the decoder's files) and the keys of
#   the shared memory and semaphore it shares with jt9 (System V, from ftok() of files in
#   the temporary folder) all follow TMPDIR: a TMPDIR of our own lets it run beside another
#   WSJT-X. A process killed leaves the segment and the semaphore behind, and WSJT-X killed
#   alone leaves jt9 running: both are ended as one process group, and the segment and the
#   semaphore are removed by their keys.
# - A second or two after the main window a splash comes up ("WSJT-X", "Do not show this
#   again"), on top of everything, not modal. Its title is only in _NET_WM_NAME (WM_NAME is
#   empty), so `xdotool search --name` misses it. A click anywhere on it closes it.
# - On a fresh ini the Wide Graph spans 0-1300 Hz (894 pixels at 2 bins a pixel), and the
#   decoder of a whole recording searches only that span: the signal at 1500 Hz went
#   undecoded until the Decode button was pressed (that one searches around the Rx
#   frequency). BinsPerPixel=4 widens the span to about 2600 Hz.
# - MonitorOFF=true keeps Monitor off at start; the dial then stands at 145.000 MHz (2 m),
#   and the Status messages say so.
# - File > Open (Ctrl+O) shows Qt's own file dialog ("Open File"); typing the full path and
#   Enter opens it. The decode follows a few seconds later (ten on a busy machine).
# - It sends Heartbeat (schema 3 at most, version 2.6.1) and Status at once, then a
#   Heartbeat every 15 s, all from one port of its own, where it reads what is sent back
#   (a highlighted call shows in Band Activity on its background colour; one cleared shows
#   plain again).
set -uo pipefail

if [ $# -ne 2 ]; then
  echo "uso: $0 <porta> <file.wav | messaggio FT8>" >&2
  exit 2
fi

if [ -z "${WSJTX_PROVA_DISPLAY:-}" ]; then
  for tool in wsjtx xvfb-run xdotool ps ipcrm; do
    command -v "$tool" >/dev/null || { echo "wsjtx-prova: manca $tool" >&2; exit 3; }
  done
  # The parent is watched from inside: when it ends, so does WSJT-X.
  export WSJTX_PROVA_PADRE=$PPID WSJTX_PROVA_DISPLAY=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$0" "$@"
fi

porta=$1
ingresso=$2
limite=${WSJTX_PROVA_SECONDI:-300}
work=$(mktemp -d)
wsjtx_pid=

log() { echo "wsjtx-prova: ${SECONDS}s: $*" >&2; }

# Removes the System V objects named by the files Qt keeps for them in TMPDIR; the key is
# ftok(file, 'Q'): 'Q' << 24 | low byte of the device << 16 | low 16 bits of the inode.
rimuovi_ipc() {
  local f dev ino key
  for f in "$work"/tmp/qipc_sharedmemory_* "$work"/tmp/qipc_systemsem_*; do
    [ -e "$f" ] || continue
    read -r dev ino < <(stat -c '%d %i' "$f")
    key=$(printf '0x%08x' $(((0x51 << 24) | ((dev & 0xff) << 16) | (ino & 0xffff))))
    case $f in
    *sharedmemory*) ipcrm -M "$key" 2>/dev/null ;;
    *) ipcrm -S "$key" 2>/dev/null ;;
    esac
  done
}

# Processes of a group that still run (a zombie waits only for its reaping).
vivi() { ps -eo pgid=,stat= | awk -v g="$1" '$1 == g && $2 !~ /^Z/' | grep -q .; }

fine() {
  trap - EXIT INT TERM
  if [ -n "$wsjtx_pid" ]; then
    # WSJT-X and jt9 share their own process group (see below): end both together.
    kill -TERM -- "-$wsjtx_pid" 2>/dev/null
    for _ in $(seq 1 50); do
      vivi "$wsjtx_pid" || break
      sleep 0.1
    done
    kill -KILL -- "-$wsjtx_pid" 2>/dev/null
    wait "$wsjtx_pid" 2>/dev/null
  fi
  rimuovi_ipc
  # WSJT-X's own decode log, for who asked for it, before the folder goes.
  if [ -n "${WSJTX_PROVA_ALLTXT:-}" ] && [ -f "$work/home/.local/share/WSJT-X/ALL.TXT" ]; then
    cp "$work/home/.local/share/WSJT-X/ALL.TXT" "$WSJTX_PROVA_ALLTXT"
  fi
  rm -rf "$work"
}
trap fine EXIT
trap 'exit 0' INT TERM
# Whoever reads our output may be gone before the cleaning is done (a test that ends us
# closes its pipe): a write must then fail, not end the script half way.
trap '' PIPE

mkdir -p "$work/home/.config" "$work/home/.local/share" "$work/tmp" "$work/run" "$work/sim"
chmod 700 "$work/run"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_CACHE_HOME="$work/home/.cache" XDG_RUNTIME_DIR="$work/run" TMPDIR="$work/tmp"
unset QT_QPA_PLATFORM # the test itself runs offscreen; WSJT-X needs the Xvfb display

if [[ "$ingresso" == *.wav ]]; then
  wav=$(realpath "$ingresso")
else
  command -v ft8sim >/dev/null || { log "manca ft8sim"; exit 3; }
  # ft8sim writes 000000_000001.wav into the current folder: one 15 s period, the signal at
  # 1500 Hz, DT 0, SNR -10 dB in 2.5 kHz.
  (cd "$work/sim" && ft8sim "$ingresso" 1500 0 0.1 1 1 -10 >/dev/null) || { log "ft8sim fallito"; exit 4; }
  wav="$work/sim/000000_000001.wav"
  # WSJT-X dates the decodes of a recording by its name (yyMMdd_hhmmss).
  if [ -n "${WSJTX_PROVA_ORA:-}" ]; then
    [[ "$WSJTX_PROVA_ORA" =~ ^[0-9]{6}_[0-9]{6}$ ]] || { log "WSJTX_PROVA_ORA non è aammgg_hhmmss"; exit 2; }
    mv "$wav" "$work/sim/$WSJTX_PROVA_ORA.wav"
    wav="$work/sim/$WSJTX_PROVA_ORA.wav"
  fi
fi
[ -f "$wav" ] || { log "registrazione mancante: $wav"; exit 4; }
if [ -n "${WSJTX_PROVA_SCHERMATA:-}" ] && ! command -v import >/dev/null; then
  log "manca import (ImageMagick)"
  exit 3
fi

cat >"$XDG_CONFIG_HOME/WSJT-X.ini" <<EOF
[Configuration]
MyCall=${WSJTX_PROVA_CALL:-IZ0XYZ}
MyGrid=${WSJTX_PROVA_LOCATORE:-JN61FV}
UDPServer=127.0.0.1
UDPServerPort=$porta
AcceptUDPRequests=true
MonitorOFF=true

[WideGraph]
BinsPerPixel=4
StartFreq=0
EOF

# In a process group of its own, with jt9 that it starts, so both end together.
setsid wsjtx >"$work/wsjtx.log" 2>&1 &
wsjtx_pid=$!

# The visible window whose title matches: xdotool's --name reads WM_NAME, which the splash
# leaves empty, so the title is read from each window (_NET_WM_NAME first).
finestra() {
  local w
  for w in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
    if [[ "$(xdotool getwindowname "$w" 2>/dev/null)" =~ $1 ]]; then
      echo "$w"
      return 0
    fi
  done
  return 1
}
aspetta() { # aspetta <title> <tenths of a second>
  local w
  for _ in $(seq 1 "$2"); do
    w=$(finestra "$1")
    [ -n "$w" ] && { echo "$w"; return 0; }
    kill -0 "$wsjtx_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# The splash: a click anywhere on it closes it.
chiudi_splash() {
  local splash X Y WIDTH HEIGHT
  splash=$(finestra '^WSJT-X$')
  [ -n "$splash" ] || return 1
  eval "$(xdotool getwindowgeometry --shell "$splash")"
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 4)) click 1
  log "splash chiuso"
}

principale=$(aspetta '^WSJT-X +v' 600) || { log "la finestra principale non è comparsa"; exit 5; }
log "finestra principale $principale"
chiudi_splash || true
xdotool windowfocus --sync "$principale"
xdotool key ctrl+o
dialogo=$(aspetta '^Open File$' 100) || { log "il dialogo Open File non è comparso"; exit 6; }
xdotool windowfocus --sync "$dialogo"
xdotool type --delay 10 "$wav"
xdotool key Return
log "aperto $wav"

trascorsi=0
while [ "$trascorsi" -lt $((limite * 2)) ]; do
  [ "${WSJTX_PROVA_PADRE:-1}" -le 1 ] || kill -0 "$WSJTX_PROVA_PADRE" 2>/dev/null || break
  kill -0 "$wsjtx_pid" 2>/dev/null || { log "WSJT-X è terminato"; exit 7; }
  if [ $((trascorsi % 2)) -eq 0 ]; then
    chiudi_splash
    # What the main window shows, every second, for whoever checks its colours.
    if [ -n "${WSJTX_PROVA_SCHERMATA:-}" ]; then
      import -window "$principale" "$work/schermata.png" 2>/dev/null &&
        mv -f "$work/schermata.png" "$WSJTX_PROVA_SCHERMATA"
    fi
  fi
  sleep 0.5
  trascorsi=$((trascorsi + 1))
done
exit 0
