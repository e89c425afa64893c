#!/usr/bin/env bash
# Installs the Debian packages Tonequill builds, runs and tests with, when any is missing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config ccache
  qtbase5-dev qttools5-dev qttools5-dev-tools qttranslations5-l10n libqt5svg5-dev
  libfreeimage-dev libraw-dev libjpeg62-turbo-dev liblcms2-dev liblcms2-utils libtiff-dev libpng-dev libx11-dev
  libimage-exiftool-perl
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-utils fonts-freefont-ttf locales-all
  opencolorio-tools
  rawtran-doc golang-github-disintegration-imaging-dev libjxl-testdata golang-golang-x-image-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
