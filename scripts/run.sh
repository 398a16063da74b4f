#!/usr/bin/env bash
# Builds the shell and starts it from the bundle with the stand-in engine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh"
exec "$root/build/bundle/bin/quorvel-desktop" "$@"
