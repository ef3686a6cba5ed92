#!/usr/bin/env bash
# Builds Tarnwick with its tests and runs every test: the ctest suite (no display needed), then
# an end-to-end start and close of the real program on a private Xvfb display, the vCard import
# in the real program (the command line, a file dropped on the list, the desktop entry), the real
# window as a screen reader reads it (AT-SPI) and used with the keyboard alone, and under a
# window manager (openbox) on another; last, two Syncthing instances carry crm.txt between two
# folders and Tarnwick merges the conflict copies they leave.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$(nproc)"
ctest --preset dev
echo "== End-to-end smoke test (Xvfb)"
bash scripts/e2e_smoke.sh build/tarnwick
echo "== vCard import: --import, a second import, a drop on the list, Open With (Xvfb)"
/usr/bin/python3 scripts/e2e_import.py --program build/tarnwick
echo "== The window as a screen reader finds it (Xvfb, AT-SPI)"
/usr/bin/python3 scripts/e2e_accessibility.py --program build/tarnwick
echo "== A first session with the keyboard alone, and the least size without a window manager"
/usr/bin/python3 scripts/e2e_keyboard.py --program build/tarnwick
echo "== The window under a window manager (Xvfb, openbox)"
/usr/bin/python3 scripts/e2e_window_manager.py --program build/tarnwick
echo "== Two computers over Syncthing: a conflict copy merged (Xvfb, two Syncthing instances)"
/usr/bin/python3 scripts/e2e_sync.py --program build/tarnwick
