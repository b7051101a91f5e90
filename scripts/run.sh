#!/usr/bin/env bash
# Builds the program and runs it against the simulated supply on COM1.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/deps.sh"
build="${BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j"$(nproc)"
bin="$build/bin"
if [[ ! -x "$bin/voltiq" ]]; then
  echo "Built. The console (voltiq) is not part of this version yet."
  exit 0
fi
sim_pid=""
cleanup() { [[ -n "$sim_pid" ]] && kill "$sim_pid" 2>/dev/null || true; }
trap cleanup EXIT
if [[ -x "$bin/supply-sim" ]]; then
  mkdir -p "$bin/ports"
  rm -f "$bin/ports/COM1"
  "$bin/supply-sim" --link "$bin/ports/COM1" &
  sim_pid=$!
  # The console tests the port when it starts: wait for the link to exist.
  for _ in $(seq 50); do
    [[ -e "$bin/ports/COM1" ]] && break
    sleep 0.1
  done
fi
cd "$bin"
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "No display found: starting voltiq under Xvfb (xvfb-run)."
  xvfb-run -a -s "-screen 0 1024x768x24" ./voltiq "$@"
else
  ./voltiq "$@"
fi
