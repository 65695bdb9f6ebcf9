#!/usr/bin/env bash
# Fresh machine to the main job: install what is missing, build, run the example.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/tools/install-deps.sh"
"$root/tools/build.sh"
PYTHONPATH="${MORVANE_BUILD_DIR:-$root/build}/python" /usr/bin/python3 "$root/examples/main_job.py"
