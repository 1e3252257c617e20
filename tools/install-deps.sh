#!/usr/bin/env bash
# Installs the Debian packages that building and testing Halvorne needs, when any are missing.
# With --fuzz also clang and the sanitizer runtime of the clang installed.
set -euo pipefail

packages=(
    cmake g++ make pkg-config ccache
    juce-modules-source
    libflac-dev libvorbis-dev libogg-dev libcurl4-openssl-dev libpng-dev libjpeg-dev zlib1g-dev
    libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxrandr-dev libxinerama-dev
    libxcursor-dev libxext-dev libxtst-dev libgl-dev
    libgtest-dev libbenchmark-dev
    xvfb xauth x11-utils imagemagick xdotool icewm metacity openbox fluxbox i3-wm wmctrl
    libjack-jackd2-dev jackd2
    valgrind
)
fuzz=""
if [ "${1:-}" = "--fuzz" ]; then
    fuzz=1
    packages+=(clang)
fi

# Prints the named packages that are not installed, asking dpkg once (run.sh waits for this).
missing_of() {
    local -A installed=()
    local want ok state name package
    while read -r want ok state name; do
        [ "$state" = installed ] && installed[$name]=1
    done < <(dpkg-query -W -f='${Status} ${Package}\n' "$@" 2>/dev/null || true)
    for package in "$@"; do
        [ -n "${installed[$package]:-}" ] || echo "$package"
    done
}

install_missing() {
    local missing sudo=""
    mapfile -t missing < <(missing_of "$@")
    [ ${#missing[@]} -eq 0 ] && return 0

    echo "Installing: ${missing[*]}"
    if [ "$(id -u)" -ne 0 ]; then
        command -v sudo >/dev/null || { echo "Run as root or install sudo to get: ${missing[*]}" >&2; exit 1; }
        sudo="sudo"
    fi
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -qq
    $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

install_missing "${packages[@]}"

# The sanitizer runtimes are packaged per clang version (libclang-rt-16-dev for clang 16):
# the one that matches the clang in use.
if [ -n "$fuzz" ]; then
    version=$(clang -dumpversion)
    install_missing "libclang-rt-${version%%.*}-dev"
fi
