#!/usr/bin/env bash
# Installs every Debian package that building, running and testing need.
# Quiet and quick when everything is there already.
set -euo pipefail

packages=(
    # build
    g++ cmake ninja-build pkg-config ccache juce-modules-source zlib1g-dev libpng-dev libjpeg-dev
    libfreetype-dev libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev
    # tests, oracles, fuzzing
    libgtest-dev libmcrypt-dev nettle-dev clang libclang-rt-14-dev
    # headless GUI runs, fonts, network namespaces, reading the tools' JSON
    xvfb xauth xdotool imagemagick fonts-ipafont-gothic fonts-liberation fonts-dejavu-core
    # a desktop whose only Japanese fonts are Noto CJK collections (tests/fonts), and fc-list
    fonts-noto-cjk fontconfig
    iproute2 locales python3 dpkg-dev jq procps
    # the many-mixer benchmark's test bed (scripts/netns.sh receive-apart)
    ethtool
    # package checks: the desktop entry, the MIME type, the libraries the
    # portable program's README names
    desktop-file-utils libxml2-utils shared-mime-info libxss1
)

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" || missing+=("$package")
done

[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
