#!/usr/bin/env bash
# Builds the Debian package build-package/tarnwick_<version>-1_<arch>.deb (the program alone,
# optimised, without the tests) and checks it and its desktop files with the validators a
# Debian desktop package must pass: desktop-file-validate, appstreamcli and lintian, and checks
# that its program is hardened as Debian builds its own (scripts/check_hardening.sh).
# Install it with:  sudo apt-get install ./build-package/tarnwick_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh package
cmake --preset package >/dev/null
cmake --build --preset package -j "$(nproc)"
rm -f build-package/tarnwick_*.deb
(cd build-package && cpack -G DEB)
deb=$(ls build-package/tarnwick_*.deb)
echo "== desktop-file-validate"
desktop-file-validate packaging/org.tarnwick.Tarnwick.desktop && echo "no problems"
echo "== appstreamcli validate --no-net"
appstreamcli validate --no-net packaging/org.tarnwick.Tarnwick.metainfo.xml
echo "== lintian $deb"
lintian --fail-on error "$deb" 2> >(grep -v "running with root privileges" >&2) &&
    echo "lintian: no errors"
echo "== hardening of $deb"
bash scripts/check_hardening.sh "$deb"
echo "package: $deb"
