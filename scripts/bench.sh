#!/usr/bin/env bash
# Builds the shell and runs the start-up benchmark against MiniBrowser.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh"
exec /usr/bin/python3 "$root/bench/startup.py" --bundle "$root/build/bundle" "$@"
