#!/usr/bin/env bash
# Installs the Debian packages that building and testing Halvorne needs, when any are missing.
# With --fuzz also clang and its sanitizer runtimes.
set -euo pipefail

packages=(
    cmake g++ make pkg-config ccache
    juce-modules-source
    libflac-dev libvorbis-dev libogg-dev libcurl4-openssl-dev libpng-dev libjpeg-dev zlib1g-dev
    libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxrandr-dev libxinerama-dev
    libxcursor-dev libxext-dev libgl-dev
    libgtest-dev libbenchmark-dev
    xvfb xauth x11-utils imagemagick xdotool icewm metacity fluxbox i3-wm wmctrl
    libjack-jackd2-dev jackd2
)

# The fuzz targets and the clang sanitizer builds need clang and its runtime libraries.
if [ "${1:-}" = "--fuzz" ]; then
    packages+=(clang libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "Run as root or install sudo to get: ${missing[*]}" >&2; exit 1; }
    sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
