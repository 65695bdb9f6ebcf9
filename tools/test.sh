#!/usr/bin/env bash
# Fresh machine to every test: install what is missing, build, run the C++ and
# Python tests in parallel.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/tools/install-deps.sh"
"$root/tools/build.sh"
cd "${MORVANE_BUILD_DIR:-$root/build}"
ctest -j "$(nproc)" --output-on-failure --timeout 1200
