#!/usr/bin/env bash
# Builds everything and runs the whole test suite, then the ThreadSanitizer build and its suites,
# then the fuzz targets.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/deps.sh"
build="${BUILD_DIR:-$root/build}"
BUILD_DIR="$build" bash "$root/scripts/configure.sh" "$@"
cmake --build "$build" -j"$(nproc)"
(cd "$build" && QT_QPA_PLATFORM=offscreen ctest -j"$(nproc)" --output-on-failure --timeout 300)
# The link's threads under ThreadSanitizer.
bash "$root/scripts/tsan.sh"
# The clang build of the link library, its unload test and the fuzz targets.
bash "$root/scripts/fuzz.sh"
