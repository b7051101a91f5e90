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
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=SCRIPTDIR/program_copy.sh
source "$here/program_copy.sh"
under_xvfb "$0" "$@"
program="$(cd "${1:-$here/../../build/bin}" && pwd)"
seconds="${VOLTIQ_CPU_SECONDS:-60}"

copy_program "$program" voltiq_cpu
if [ -n "${VOLTIQ_DATABASE:-}" ]; then
  cp "$VOLTIQ_DATABASE" "$work/Table/orvane2020.sdb"
fi
printf '[Config]\nSpeed=200\nPort=Com1\nPower_Add=0\n' >"$work/Config.ini"
start_supply_sim
start_voltiq
find_window 10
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
