# Helpers for scripts that drive the program under Xvfb (sourced).

# wait_window <title> [tries]: waits until a window with that title is mapped.
wait_window() {
  local title=$1 tries=${2:-100}
  for _ in $(seq 1 "$tries"); do
    if xdotool search --onlyvisible --name "$title" >/dev/null 2>&1; then return 0; fi
    sleep 0.2
  done
  return 1
}

# not_blank <png>: the picture shows something (more than a handful of colours).
not_blank() {
  local colours
  colours=$(convert "$1" -format '%k' info: 2>/dev/null || echo 0)
  [ "${colours:-0}" -gt 20 ]
}
