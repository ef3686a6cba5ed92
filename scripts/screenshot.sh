#!/usr/bin/env bash
# Takes the README's pictures docs/screenshot.png (100 %), docs/screenshot-200.png (200 %
# scale) and docs/screenshot-dark.png (a dark desktop palette): runs the program on a private
# Xvfb display with a few seeded contacts, photographs the window, closes it as the close box
# does and checks the clean exit and that the window lies wholly on the screen.
# Usage: scripts/screenshot.sh [path/to/tarnwick]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh screenshots
if [ $# -eq 0 ]; then
    cmake --preset dev >/dev/null
    cmake --build --preset dev --target tarnwick
fi
exec /usr/bin/python3 scripts/screenshots.py "${1:-build/tarnwick}"
