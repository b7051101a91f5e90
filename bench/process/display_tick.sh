#!/usr/bin/env bash
# The display tick's CPU, idle and polling, on both platforms the console
# runs on: offscreen (no window system) and xcb under Xvfb, where the repaint
# goes to an X server. Prints each median beside its target: idle below
# 250 us, polling below 500 us (process CPU of the tick with its repaint).
# Usage: bench/process/display_tick.sh [benchmark folder, default build/bench/bin]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
bench="$(cd "${1:-$root/build/bench/bin}" && pwd)/device_poll_bench"
command -v xvfb-run >/dev/null || { echo "needs xvfb-run" >&2; exit 1; }
work="$(mktemp -d /tmp/display_tick_XXXXXX)"
trap 'rm -rf "$work"' EXIT

QT_QPA_PLATFORM=offscreen "$bench" --benchmark_filter=DisplayTick \
  --benchmark_out="$work/offscreen.json" --benchmark_out_format=json >/dev/null 2>&1
xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" env QT_QPA_PLATFORM=xcb \
  "$bench" --benchmark_filter=DisplayTick --benchmark_out="$work/xcb.json" \
  --benchmark_out_format=json >/dev/null 2>&1

python3 - "$work/offscreen.json" "$work/xcb.json" <<'PY'
import json, sys
print(f"{'platform':10} {'tick':8} {'median us':>10} {'target':>8} {'min':>7} {'max':>7} "
      f"{'handler':>8} {'X server':>9}")
for path in sys.argv[1:]:
    for b in json.load(open(path))["benchmarks"]:
        kind = "idle" if "Idle" in b["name"] else "polling"
        server = b.get("xserver_median_us")
        print(f"{b.get('label', '?'):10} {kind:8} {b['median_us']:10.0f} {'< %d' % b['target_us']:>8} "
              f"{b['min_us']:7.0f} {b['max_us']:7.0f} {b['handler_median_us']:8.0f} "
              f"{'%9.0f' % server if server is not None else '        -'}")
PY
