#!/usr/bin/env bash
# Builds Tarnwick with its tests and runs every test: the ctest suite (no display needed), then
# an end-to-end start and close of the real program on a private Xvfb display.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$(nproc)"
ctest --preset dev
echo "== End-to-end smoke test (Xvfb)"
bash scripts/e2e_smoke.sh build/tarnwick
