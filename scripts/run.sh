#!/usr/bin/env bash
# Builds the program folder alone (the console, the link library, the simulated supply and the
# files beside them; scripts/test.sh builds the tests and benchmarks in the same build folder)
# and runs voltiq against simulated supplies at addresses 0 and 1 on COM1, the two supplies the
# database is seeded with.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/deps.sh"
build="${BUILD_DIR:-$root/build}"
BUILD_DIR="$build" bash "$root/scripts/configure.sh"
cmake --build "$build" -j"$(nproc)" --target voltiq_program
bin="$build/bin"

sim_pid=""
cleanup() { if [[ -n "$sim_pid" ]]; then kill "$sim_pid" 2>/dev/null || true; fi; }
trap cleanup EXIT
mkdir -p "$bin/ports"
rm -f "$bin/ports/COM1"
sim=("$bin/supply-sim" --link "$bin/ports/COM1" --address 0 --address 1 --load-ohms 20)
"${sim[@]}" &
sim_pid=$!
# The console tests the port when it starts: wait for the link to exist.
for _ in $(seq 50); do
  [[ -e "$bin/ports/COM1" ]] && break
  kill -0 "$sim_pid" 2>/dev/null || { echo "supply-sim did not start" >&2; exit 1; }
  sleep 0.1
done

cat <<TEXT

Program folder:  $bin
Database:        $bin/Table/orvane2020.sdb
Settings:        $bin/Config.ini (written by the program)
Supplies:        supply-sim (pid $sim_pid) plays addresses 0 and 1 on COM1 ($bin/ports/COM1)
Unplug them:     kill -USR1 $sim_pid
Plug in again:   ${sim[*]} &
                 then press Stop and Start.

TEXT
cd "$bin"
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "No display found: starting voltiq under Xvfb (xvfb-run)."
  xvfb-run -a -s "-screen 0 1024x768x24" ./voltiq "$@"
else
  ./voltiq "$@"
fi
