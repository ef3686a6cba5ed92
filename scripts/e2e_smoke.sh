#!/usr/bin/env bash
# End-to-end smoke test of the real window on a private Xvfb display: two start/close cycles
# of build/tarnwick with a seeded contact file, checking exit code, backups and settings.
# Usage: scripts/e2e_smoke.sh [path/to/tarnwick]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
if [ $# -eq 0 ]; then
    cmake --preset dev >/dev/null
    cmake --build --preset dev --target tarnwick
fi
exec /usr/bin/python3 scripts/e2e_smoke.py --program "${1:-build/tarnwick}"
