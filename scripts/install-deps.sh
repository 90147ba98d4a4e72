#!/usr/bin/env bash
# Installs every Debian package that building, running and testing VELM needs.
# Safe to run again: packages already present are left as they are.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache lld pkg-config git python3
  qt6-base-dev qt6-base-dev-tools qt6-charts-dev qt6-translations-l10n qt6-l10n-tools
  libqt6svg6 qt6-svg-dev libgl-dev libqt6opengl6-dev libvulkan-dev
  libsqlite3-dev sqlite3
  mdbtools mdbtools-dev libglib2.0-dev
  libglpk-dev glpk-utils
  libxml2-dev libxml2-utils
  libxlsxwriter-dev liborcus-dev libixion-dev libboost-dev libfreexl-dev zlib1g-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libeigen3-dev
  breeze-icon-theme
  libfontconfig-dev xvfb xauth x11-utils fonts-dejavu-core
  time acl
  libreoffice-calc-nogui poppler-utils
)

# One look at the package database for all of them: a start on a ready machine waits for nothing.
installed="$(dpkg-query -W -f='${Package} ${Status}\n' "${PACKAGES[@]}" 2>/dev/null || true)"
missing=()
for p in "${PACKAGES[@]}"; do
  grep -qx "$p install ok installed" <<<"$installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
