#!/usr/bin/env bash
# The ThreadSanitizer build of the README in a build folder of its own (build-tsan), without the
# console (Qt is not built for ThreadSanitizer), and its suites: platform, serial ports, link and
# the simulated supply.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TSAN_BUILD_DIR:-$root/build-tsan}"
cmake -S "$root" -B "$build" -G Ninja -DVOLTIQ_TSAN=ON -DVOLTIQ_BUILD_CONSOLE=OFF -DVOLTIQ_WERROR=ON
cmake --build "$build" -j"$(nproc)"
cd "$build"
ctest -j"$(nproc)" --output-on-failure --timeout 300
