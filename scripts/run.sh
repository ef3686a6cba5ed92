#!/usr/bin/env bash
# Builds Tarnwick and starts it in the current folder, which holds crm.txt and the backups.
set -euo pipefail
here="$(pwd)"
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
scripts/install-deps.sh run
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$(nproc)" --target tarnwick
if [ ! -x build/tarnwick ]; then
    echo "build/tarnwick is not built yet." >&2
    exit 1
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "Tarnwick is a desktop program and needs a display: run this from a desktop session" >&2
    echo "(no DISPLAY or WAYLAND_DISPLAY is set)." >&2
    exit 1
fi
cd "$here"
exec "$root/build/tarnwick"
