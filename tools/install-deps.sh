#!/usr/bin/env bash
# Installs the Debian packages Traceleaf builds and tests with. Quick when all are present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config lld ccache
  qt6-base-dev qt6-base-dev-tools libqscintilla2-qt6-dev libgl-dev
  libqt6network6 libssl3 openssl
  libexpat1-dev libfontconfig-dev libicu-dev libxml2-dev libxml2-utils libxslt1-dev
  libplist-dev libgtest-dev libgmock-dev
  clang libclang-rt-dev
  xvfb xauth qt6-qpa-plugins qt6-image-formats-plugins qt6-pdf-dev fonts-dejavu-core
  adwaita-icon-theme
  libdbus-1-dev dbus-daemon espeak-ng xdg-utils
  openbox xdotool x11-utils at-spi2-core libxcb1-dev
  poppler-utils
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
