#!/usr/bin/env bash
# Builds with warnings as errors and runs every test, headless: unit tests on
# the in-memory platform, end-to-end tests under their own Xvfb. Then builds
# again into build-sanitize/ with AddressSanitizer and UndefinedBehaviorSanitizer
# and runs the unit tests there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh" -DQUORVEL_WERROR=ON
ctest --test-dir "$root/build" --output-on-failure -j"$(( $(nproc) / 2 ))" "$@"

sanitized="$root/build-sanitize"
cmake -S "$root" -B "$sanitized" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_WERROR=ON \
  -DQUORVEL_SANITIZE=address,undefined
cmake --build "$sanitized" -j"$(nproc)"
UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir "$sanitized" -L unit --output-on-failure -j"$(( $(nproc) / 2 ))"
