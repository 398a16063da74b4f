#!/usr/bin/env bash
# Builds the shell and runs a benchmark: the start-up against MiniBrowser, or
# with --menu the road from a menu shortcut to the page hook.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh"
if [[ "${1:-}" == "--menu" ]]; then
    shift
    exec /usr/bin/python3 "$root/bench/menu_latency.py" --bundle "$root/build/bundle" "$@"
fi
exec /usr/bin/python3 "$root/bench/startup.py" --bundle "$root/build/bundle" "$@"
