#!/usr/bin/env bash
# Installs the Debian packages Tonequill builds, runs and tests with, when any is missing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config ccache
  qtbase5-dev qtbase5-private-dev qttools5-dev qttools5-dev-tools qttranslations5-l10n libqt5svg5-dev
  libfreeimage-dev libraw-dev libjpeg62-turbo-dev liblcms2-dev liblcms2-utils libtiff-dev libpng-dev libx11-dev
  libimage-exiftool-perl
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-utils fonts-freefont-ttf locales-all
  opencolorio-tools qtdeclarative5-dev ffmpeg
  rawtran-doc golang-github-disintegration-imaging-dev libjxl-testdata golang-golang-x-image-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Node.js and npm run the ES3 parse check of the Photoshop scripts; a Node.js from elsewhere will do.
command -v node >/dev/null && command -v npm >/dev/null || missing+=(nodejs npm)

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The JavaScript parser (acorn) of that check, kept beside the build trees.
npm_prefix="$(cd "$(dirname "$0")/.." && pwd)/build/npm"
if [ ! -f "$npm_prefix/node_modules/acorn/package.json" ]; then
  mkdir -p "$npm_prefix"
  npm install --prefix "$npm_prefix" --no-save --no-audit --no-fund --loglevel=error acorn@8
fi
