#!/usr/bin/env bash
# Checks that the program in a built .deb is hardened as Debian builds its packages: full RELRO
# with immediate binding, a position-independent executable, fortified functions and the stack
# protector; and that lintian reports no hardening tag for it (informational ones included).
# Usage: scripts/check_hardening.sh build-package/tarnwick_*.deb
set -euo pipefail
deb="$1"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
dpkg-deb -x "$deb" "$tmp"
bin="$tmp/usr/bin/tarnwick"
[ -x "$bin" ] || { echo "hardening: no usr/bin/tarnwick in $deb" >&2; exit 1; }
failed=0
fail() { echo "hardening: $1" >&2; failed=1; }
dynamic=$(readelf -dW "$bin")
grep -Eq '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' <<<"$dynamic" || fail "no immediate binding (-z now)"
readelf -lW "$bin" | grep -q 'GNU_RELRO' || fail "no RELRO segment (-z relro)"
readelf -hW "$bin" | grep -Eq 'Type:[[:space:]]+DYN' || fail "not a position-independent executable"
grep -Eq '\(FLAGS_1\).*PIE' <<<"$dynamic" || fail "not marked PIE"
symbols=$(readelf --dyn-syms -W "$bin")
grep -Eq ' __[a-z0-9_]+_chk(@|$)' <<<"$symbols" || fail "no fortified function (_FORTIFY_SOURCE)"
grep -q '__stack_chk_fail' <<<"$symbols" || fail "no stack protector (-fstack-protector-strong)"
tags=$(lintian --display-info "$deb" 2> >(grep -v "running with root privileges" >&2) || true)
if grep -E 'hardening-' <<<"$tags"; then
    fail "lintian reports the hardening tags above"
fi
[ "$failed" -eq 0 ] && echo "hardening: RELRO, BIND_NOW, PIE, fortify, stack protector; lintian has no hardening tag"
exit "$failed"
