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
    # segment PCs for the playbook under deploy/ansible (tests/deploy): each
    # runs an sshd of its own inside its network namespace
    ansible-core openssh-server openssh-client
    # the firewall descriptions' checks (ufw stays disabled; firewalld's
    # Python module reads a service file without any daemon), the Windows
    # installer and its signing
    ufw python3-firewall nsis osslsigncode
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
# The tests start sshd only inside their own namespaces: keep the package's
# own service from starting on this machine's interfaces.
policy=/usr/sbin/policy-rc.d
own_policy=""
if [[ " ${missing[*]} " == *" openssh-server "* ]] && [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' | $sudo tee "$policy" >/dev/null
    $sudo chmod 755 "$policy"
    own_policy=yes
fi
status=0
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null || status=$?
[ -z "$own_policy" ] || $sudo rm -f "$policy"
exit "$status"
