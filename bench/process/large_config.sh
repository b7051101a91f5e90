#!/usr/bin/env bash
# The running program with a Config.ini of 50 MB of random bytes, against supply-sim, as a
# user starts and closes it: the time from the start to the window shown, the time from a
# close signal to the program's end, and whether the file is the same afterwards. A normal
# Config.ini is measured the same way first, as the reference.
# Targets: shown within 0.5 s of the reference (the 2 s splash is in both); closed within
# 1 s of the reference; the 50 MB file unchanged.
# From the environment: DISPLAY, the X server to show the window on (unset: the script runs
# itself under xvfb-run -a); RUNS, the starts of each kind (3), each figure the median.
# Usage: bench/process/large_config.sh [program folder, default build/bin]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=SCRIPTDIR/program_copy.sh
source "$here/program_copy.sh"
under_xvfb "$0" "$@"
program="$(cd "${1:-$here/../../build/bin}" && pwd)"
runs="${RUNS:-3}"

copy_program "$program" large_config
start_supply_sim

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# One start and close: the seconds from the start to the window shown go to shown_times,
# those from the close signal to the end to close_times.
start_and_close() {
  local start shown closing
  start="$(now)"
  start_voltiq
  find_window 300
  shown="$(now)"
  sleep 2  # the first show's port test
  closing="$(now)"
  kill -TERM "$voltiq"
  wait "$voltiq" || true
  voltiq=""
  shown_times+=("$(elapsed "$start" "$shown")")
  close_times+=("$(elapsed "$closing" "$(now)")")
}

# $runs starts with Config.ini as the setup command leaves it before each.
measure() {
  shown_times=()
  close_times=()
  for _ in $(seq "$runs"); do
    "$@"
    start_and_close
  done
}
normal_config() { printf '[Config]\r\nSpeed=400\r\nPort=Com1\r\nPower_Add=0\r\n' >"$work/Config.ini"; }

measure normal_config
normal_shown="$(printf '%s\n' "${shown_times[@]}" | median)"
normal_close="$(printf '%s\n' "${close_times[@]}" | median)"
head -c $((50 * 1024 * 1024)) /dev/urandom >"$work/Config.ini"
sum_before="$(sha256sum <"$work/Config.ini")"
measure true
large_shown="$(printf '%s\n' "${shown_times[@]}" | median)"
large_close="$(printf '%s\n' "${close_times[@]}" | median)"
sum_after="$(sha256sum <"$work/Config.ini")"

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg); medians of $runs starts each"
printf 'start to window shown, normal Config.ini:   %6s s\n' "$normal_shown"
printf 'start to window shown, 50 MB Config.ini:    %6s s   target < %s s (reference + 0.5 s)\n' \
  "$large_shown" "$(awk -v r="$normal_shown" 'BEGIN { printf "%.2f", r + 0.5 }')"
printf 'close signal to end, normal Config.ini:     %6s s\n' "$normal_close"
printf 'close signal to end, 50 MB Config.ini:      %6s s   target < %s s (reference + 1 s)\n' \
  "$large_close" "$(awk -v r="$normal_close" 'BEGIN { printf "%.2f", r + 1 }')"
if [ "$sum_before" = "$sum_after" ]; then
  echo "50 MB Config.ini after $runs closes: unchanged   target: unchanged"
else
  echo "50 MB Config.ini after $runs closes: CHANGED   target: unchanged"
fi
