#!/usr/bin/env bash
# Builds libportix.so, its unload test and the fuzz targets with clang (AddressSanitizer,
# UndefinedBehaviorSanitizer, libFuzzer) in a build folder of their own, then runs the unload
# test and each fuzz target for VOLTIQ_FUZZ_SECONDS (default 20) side by side.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVOLTIQ_WERROR=ON -DVOLTIQ_FUZZ=ON -DVOLTIQ_BUILD_BENCH=OFF \
  -DVOLTIQ_FUZZ_SECONDS="${VOLTIQ_FUZZ_SECONDS:-20}"
cmake --build "$build" -j"$(nproc)" --target portix link_unload_test fuzz_targets
cd "$build"
status=0
ctest -j"$(nproc)" --output-on-failure -R '^(UnloadTest\.|fuzz\.)' || status=$?
# Executions and findings of each target, from the log of the run.
awk '/^[0-9]+\/[0-9]+ Testing: fuzz\./ { name = $3 }
     /stat::number_of_executed_units/ && name { print name ": " $2 " inputs" }' \
  Testing/Temporary/LastTest.log
exit "$status"
