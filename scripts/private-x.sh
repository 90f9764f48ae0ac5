# Sourced by scripts that show the program on an X server of their own:
#   private_x_session PREFIX   makes $work (removed at exit) and $pids (ended
#                              at exit), starts Xvfb on a free display and
#                              exports DISPLAY and a private XDG_RUNTIME_DIR.
private_x_session() {
  work=$(mktemp -d "/tmp/$1.XXXXXX")
  pids=()
  trap 'for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; wait 2>/dev/null || true; rm -rf "$work"' EXIT
  # Xvfb picks a free display and prints its number.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  export DISPLAY=:$(head -n1 "$work/display") XDG_RUNTIME_DIR=$work/xdg
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  unset QT_QPA_PLATFORM
}
