#!/usr/bin/env bash
# Whole-process CPU of the running voltiq against supply-sim, as a user runs
# it: first idle (window shown, not polling), then polling at Speed 200 after
# a click on Start. Each phase lasts VOLTIQ_CPU_SECONDS (60).
# Targets: idle below 0.3 %, polling below 1 % of one core.
# From the environment: DISPLAY, the X server to show the window on (unset:
# the script runs itself under xvfb-run -a); VOLTIQ_DATABASE, a database file
# to run on (default: the program folder's Table/orvane2020.sdb).
# Usage: bench/process/voltiq_cpu.sh [program folder, default build/bin]
set -euo pipefail
if [ -z "${DISPLAY:-}" ]; then
  command -v xvfb-run >/dev/null || { echo "needs xvfb-run" >&2; exit 1; }
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$0" "$@"
fi
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
program="$(cd "${1:-$root/build/bin}" && pwd)"
seconds="${VOLTIQ_CPU_SECONDS:-60}"
command -v xdotool >/dev/null || { echo "needs xdotool" >&2; exit 1; }

work="$(mktemp -d /tmp/voltiq_cpu_XXXXXX)"
pids=()
voltiq=""
cleanup() {
  # voltiq first, while its supply still answers: a close signal makes it
  # close as the operator would; what has not ended after 5 s is killed.
  for pid in $voltiq "${pids[@]}"; do
    kill "$pid" 2>/dev/null || continue
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

cp -r "$program/." "$work/"
if [ -n "${VOLTIQ_DATABASE:-}" ]; then
  cp "$VOLTIQ_DATABASE" "$work/Table/orvane2020.sdb"
fi
rm -f "$work/Config.ini"
mkdir -p "$work/ports"
printf '[Config]\nSpeed=200\nPort=Com1\nPower_Add=0\n' >"$work/Config.ini"

export PORTIX_PORTS_DIR="$work/ports"
(cd "$work" && exec ./supply-sim --link ports/COM1 >/dev/null 2>&1) &
pids+=($!)
for _ in $(seq 100); do [ -L "$work/ports/COM1" ] && break; sleep 0.05; done
(cd "$work" && exec ./voltiq >/dev/null 2>&1) &
voltiq=$!

window=""
for _ in $(seq 100); do
  window="$(xdotool search --onlyvisible --name '^Voltiq' 2>/dev/null | head -n 1 || true)"
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "voltiq showed no window" >&2; exit 1; }
sleep 3  # the first show's port test and the first ticks

# utime + stime of the process, in clock ticks.
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
measure() {
  local before after
  before="$(cpu_ticks "$voltiq")"
  sleep "$seconds"
  after="$(cpu_ticks "$voltiq")"
  awk -v d="$((after - before))" -v hz="$(getconf CLK_TCK)" -v s="$seconds" \
    'BEGIN { printf "%.2f", 100 * d / hz / s }'
}

idle="$(measure)"
printf 'voltiq idle (%ss):               %5s %% of one core   target < 0.3 %%\n' "$seconds" "$idle"
# Start is the first button of the toolbar, near the window's top-left corner.
xdotool mousemove --window "$window" 27 27 click 1
sleep 2
rows() { sqlite3 "$work/Table/orvane2020.sdb" 'select count(*) from PowerData' 2>/dev/null || echo 0; }
rows_before="$(rows)"
polling="$(measure)"
printf 'voltiq polling at Speed 200 (%ss): %5s %% of one core   target < 1 %%\n' "$seconds" "$polling"
echo "rows stored while polling: $(($(rows) - rows_before)) (one per 5 s expected)"
