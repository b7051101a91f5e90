# shellcheck shell=bash
# Sourced by the scripts that run the program itself, as a user does: the script runs under
# xvfb-run -a unless DISPLAY names an X server; the program runs from a copy of its folder
# with a simulated supply on the port COM1 of the copy's own port folder.
#   under_xvfb "$0" "$@"      first thing: runs the script again under Xvfb when needed
#   copy_program FOLDER NAME  copies FOLDER into $work (a new folder named after NAME),
#                             which goes at exit with everything started here
#   start_supply_sim          the supply on $work/ports/COM1 (PORTIX_PORTS_DIR set)
#   start_voltiq              voltiq in $work; its process id in $voltiq
#   find_window SECONDS       the id of voltiq's window once it shows, in $window
# At exit voltiq is ended first, while its supply still answers: a close signal makes it
# close as the operator would; what has not ended after 5 s is killed.

under_xvfb() {
  if [ -z "${DISPLAY:-}" ]; then
    command -v xvfb-run >/dev/null || { echo "needs xvfb-run" >&2; exit 1; }
    exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$@"
  fi
  command -v xdotool >/dev/null || { echo "needs xdotool" >&2; exit 1; }
}

pids=()
voltiq=""
work=""
end_started() {
  for pid in $voltiq "${pids[@]}"; do
    kill "$pid" 2>/dev/null || continue
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  [ -z "$work" ] || rm -rf "$work"
}

copy_program() {
  work="$(mktemp -d "/tmp/$2_XXXXXX")"
  trap end_started EXIT
  cp -r "$1/." "$work/"
}

start_supply_sim() {
  mkdir -p "$work/ports"
  export PORTIX_PORTS_DIR="$work/ports"
  (cd "$work" && exec ./supply-sim --link ports/COM1 >/dev/null 2>&1) &
  pids+=($!)
  for _ in $(seq 100); do [ -L "$work/ports/COM1" ] && break; sleep 0.05; done
}

start_voltiq() {
  (cd "$work" && exec ./voltiq >/dev/null 2>&1) &
  voltiq=$!
}

find_window() {
  local deadline=$((SECONDS + $1))
  window=""
  while [ "$SECONDS" -le "$deadline" ]; do
    window="$(xdotool search --onlyvisible --name '^Voltiq' 2>/dev/null | head -n 1 || true)"
    [ -n "$window" ] && return 0
    sleep 0.02
  done
  echo "voltiq showed no window" >&2
  exit 1
}
