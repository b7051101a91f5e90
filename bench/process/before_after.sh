#!/usr/bin/env bash
# Before and after, side by side in one run: two builds (each a build folder
# of its own checkout, with these benchmarks) measured in turn, RUNS times
# (3), each figure given as min / median / max over the runs:
# - the display tick, idle and polling, offscreen and on xcb under Xvfb
#   (process CPU per tick, bench/device DisplayTick*);
# - the reply path at polling's spacing against the floor of two blocking
#   hand-overs and the bare read loop (bench/serial console_reply_bench);
# - whole-process CPU of voltiq, idle and polling (voltiq_cpu.sh, phases of
#   VOLTIQ_CPU_SECONDS, 30 here).
# CPU time is what the tick and process figures count, so load from other
# work moves them less than wall time; the load average is printed with
# each run.
# Usage: bench/process/before_after.sh BEFORE_BUILD AFTER_BUILD
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
before="$(cd "$1" && pwd)"
after="$(cd "$2" && pwd)"
runs="${RUNS:-3}"
export VOLTIQ_CPU_SECONDS="${VOLTIQ_CPU_SECONDS:-30}"
work="$(mktemp -d /tmp/before_after_XXXXXX)"
echo "raw results in $work"

load() { cut -d' ' -f1-3 /proc/loadavg; }

measure() {  # build-folder name run
  local build="$1" name="$2" run="$3" out="$work/$2.$3"
  echo "run $run, $name: load average $(load)"
  QT_QPA_PLATFORM=offscreen "$build/bench/bin/device_poll_bench" --benchmark_filter=DisplayTick \
    --benchmark_out="$out.tick-offscreen.json" --benchmark_out_format=json >/dev/null 2>&1
  xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" env QT_QPA_PLATFORM=xcb \
    "$build/bench/bin/device_poll_bench" --benchmark_filter=DisplayTick \
    --benchmark_out="$out.tick-xcb.json" --benchmark_out_format=json >/dev/null 2>&1
  "$build/bench/bin/console_reply_bench" --benchmark_filter='Bare|Floor|Console' \
    --benchmark_out="$out.reply.json" --benchmark_out_format=json >/dev/null 2>&1
  DISPLAY= "$here/voltiq_cpu.sh" "$build/bin" >"$out.cpu.txt" 2>&1 || true
}

echo "load average at start: $(load)"
for run in $(seq "$runs"); do
  measure "$before" before "$run"
  measure "$after" after "$run"
done
echo "load average at end: $(load)"

python3 - "$work" "$runs" <<'PY'
import json, re, statistics, sys
work, runs = sys.argv[1], int(sys.argv[2])

def bench(path, name_part, counter):
    for b in json.load(open(path))["benchmarks"]:
        if name_part in b["name"]:
            return b.get(counter)
    return None

def cpu(path, phase):
    m = re.search(r"voltiq %s[^:]*:\s*([0-9.]+)" % phase, open(path).read())
    return float(m.group(1)) if m else None

rows = [
    ("tick offscreen idle, us (< 250)", lambda p: bench(p + ".tick-offscreen.json", "Idle", "median_us")),
    ("tick offscreen polling, us (< 500)", lambda p: bench(p + ".tick-offscreen.json", "Polling", "median_us")),
    ("tick xcb idle, us (< 250)", lambda p: bench(p + ".tick-xcb.json", "Idle", "median_us")),
    ("tick xcb polling, us (< 500)", lambda p: bench(p + ".tick-xcb.json", "Polling", "median_us")),
    ("  X server per xcb idle tick, us", lambda p: bench(p + ".tick-xcb.json", "Idle", "xserver_median_us")),
    ("  X server per xcb polling tick, us", lambda p: bench(p + ".tick-xcb.json", "Polling", "xserver_median_us")),
    ("reply: bare read loop, us", lambda p: bench(p + ".reply.json", "Bare", "median_us")),
    ("reply: floor (two hand-overs), us", lambda p: bench(p + ".reply.json", "Floor", "median_us")),
    ("reply: console, us", lambda p: bench(p + ".reply.json", "Console", "median_us")),
    ("reply: console / floor (< 1.15)", lambda p: bench(p + ".reply.json", "Console", "ratio_to_floor")),
    ("reply: floor / bare", lambda p: bench(p + ".reply.json", "Floor", "ratio_to_bare")),
    ("reply: console / bare", lambda p: bench(p + ".reply.json", "Console", "ratio_to_bare")),
    ("voltiq idle, % of a core (< 0.3)", lambda p: cpu(p + ".cpu.txt", "idle")),
    ("voltiq polling, % of a core (< 1)", lambda p: cpu(p + ".cpu.txt", "polling")),
]

def spread(values):
    values = [v for v in values if v is not None]
    if not values:
        return "-"
    fmt = "%.2f" if max(values) < 10 else "%.0f"
    return " / ".join(fmt % v for v in (min(values), statistics.median(values), max(values)))

print("\n%-38s %-24s %-24s" % ("min / median / max of %d runs" % runs, "before", "after"))
for title, get in rows:
    cells = []
    for side in ("before", "after"):
        values = []
        for run in range(1, runs + 1):
            try:
                values.append(get("%s/%s.%d" % (work, side, run)))
            except (OSError, ValueError, KeyError):
                values.append(None)
        cells.append(spread(values))
    print("%-38s %-24s %-24s" % (title, cells[0], cells[1]))
PY
