#!/bin/sh
# Builds and runs the model-file fuzz target with clang's libFuzzer.
# Usage: tests/fuzz/build_loader_fuzz.sh [seconds]
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build-fuzz"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DMORVANE_FUZZ=ON \
  -DMORVANE_TESTS=OFF -DMORVANE_BENCH=OFF -DMORVANE_WERROR=OFF \
  -DPython_EXECUTABLE=/usr/bin/python3
ninja -C "$build" -j6 loader_fuzz
mkdir -p "$build/loader_corpus"
cp "$root"/tests/data/loader/* "$build/loader_corpus/"
"$build/loader_fuzz" -max_total_time="${1:-60}" -rss_limit_mb=2048 "$build/loader_corpus"
