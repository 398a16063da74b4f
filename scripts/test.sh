#!/usr/bin/env bash
# Builds with warnings as errors and runs every test, headless: unit tests on
# the in-memory platform, end-to-end tests under their own Xvfb.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh" -DQUORVEL_WERROR=ON
ctest --test-dir "$root/build" --output-on-failure -j"$(( $(nproc) / 2 ))" "$@"
