#!/usr/bin/env bash
# Configures the build folder that scripts/run.sh and scripts/test.sh share: one set of options,
# so neither script's configure makes the other rebuild. Extra arguments go to cmake.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOLTIQ_WERROR=ON "$@"
