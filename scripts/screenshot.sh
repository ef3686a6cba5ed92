#!/usr/bin/env bash
# Takes docs/screenshot.png: runs build/tarnwick on a private Xvfb display with a few seeded
# contacts, photographs the window, closes it as the close box does and checks the clean exit
# (exit code 0, a new backup copy, the settings file).
# Usage: scripts/screenshot.sh [path/to/tarnwick]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
if [ $# -eq 0 ]; then
    cmake --preset dev >/dev/null
    cmake --build --preset dev --target tarnwick
fi
exec /usr/bin/python3 scripts/e2e_smoke.py --program "${1:-build/tarnwick}" \
    --screenshot docs/screenshot.png
