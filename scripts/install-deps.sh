#!/usr/bin/env bash
# Installs the Debian packages Tarnwick needs that are not installed yet, and says which.
# Usage: scripts/install-deps.sh build|test|run|package|fuzz|screenshots
set -euo pipefail

build_pkgs=(g++ cmake ninja-build pkg-config qt6-base-dev qt6-svg-dev libqt6svg6 qt6-qpa-plugins
            libgl-dev libxcb1-dev libsimpleini-dev libicu-dev libpulse-dev fonts-dejavu-core)
# The accessibility check reads the window as a screen reader does: the AT-SPI bus and
# registry (at-spi2-core) and its Python bindings (python3-gi, gir1.2-atspi-2.0). The
# end-of-session test's own X session manager is built on libSM and libICE. The sync test runs
# two Syncthing instances (syncthing).
test_pkgs=(googletest libgtest-dev libbenchmark-dev xvfb xauth xdotool python3-xlib dbus openbox
           imagemagick syncthing at-spi2-core python3-gi gir1.2-atspi-2.0
           libsm-dev libice-dev)
# Building the .deb (CPack's shlibdeps needs dpkg-shlibdeps and file) and validating it.
package_pkgs=(dpkg-dev file desktop-file-utils appstream lintian)
# The fuzz targets: clang with its libFuzzer and sanitizer runtimes.
fuzz_pkgs=(clang libclang-rt-dev cmake ninja-build libsimpleini-dev)
# The README's dark screenshot takes its palette from the qt6ct platform theme.
screenshot_pkgs=(qt6ct)

case "${1:-build}" in
    build | run) wanted=("${build_pkgs[@]}") ;;
    test) wanted=("${build_pkgs[@]}" "${test_pkgs[@]}") ;;
    package) wanted=("${build_pkgs[@]}" "${test_pkgs[@]}" "${package_pkgs[@]}") ;;
    fuzz) wanted=("${fuzz_pkgs[@]}") ;;
    screenshots) wanted=("${build_pkgs[@]}" "${test_pkgs[@]}" "${screenshot_pkgs[@]}") ;;
    *) echo "usage: $0 build|test|run|package|fuzz|screenshots" >&2; exit 2 ;;
esac

missing=()
for p in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing Debian packages: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
echo "Installed: ${missing[*]}"
