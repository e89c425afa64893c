#!/usr/bin/env bash
# Installs the Debian packages Tonequill builds and runs with, when any is missing; with --tests also what its tests
# and benchmarks need besides (test tools, test data, Node.js with the JavaScript parser of the Photoshop scripts'
# check). ./run.sh asks only for the first set, so it needs neither the test data nor the npm registry.
set -euo pipefail

tests=false
case "${1:-}" in
  "") ;;
  --tests) tests=true ;;
  *) echo "usage: $0 [--tests]" >&2; exit 2 ;;
esac

packages=(
  build-essential cmake pkg-config ccache
  qtbase5-dev qttools5-dev qttools5-dev-tools qttranslations5-l10n
  libfreeimage-dev libraw-dev libjpeg62-turbo-dev liblcms2-dev libtiff-dev libpng-dev libx11-dev
  libimage-exiftool-perl fonts-freefont-ttf
)
if $tests; then
  packages+=(
    qtbase5-private-dev qtdeclarative5-dev libqt5svg5-dev liblcms2-utils
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth x11-utils locales-all
    opencolorio-tools ffmpeg libvips-tools imagemagick
    bindfs ntfs-3g fuse3
    rawtran-doc golang-github-disintegration-imaging-dev libjxl-testdata golang-golang-x-image-dev
  )
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Node.js and npm run the ES3 parse check of the Photoshop scripts; a Node.js from elsewhere will do.
if $tests; then
  command -v node >/dev/null && command -v npm >/dev/null || missing+=(nodejs npm)
fi

if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    # Debian installed with a root password comes without sudo: say what root has to run instead of failing on it.
    if ! command -v sudo >/dev/null; then
      echo "Missing Debian packages: ${missing[*]}" >&2
      echo "Without sudo only root can install them. Run this one command as root (for example after 'su -')," \
        "then ./run.sh or ./test.sh again:" >&2
      echo "  apt-get install --no-install-recommends ${missing[*]}" >&2
      exit 1
    fi
    sudo="sudo"
  fi
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The JavaScript parser (acorn) of that check, kept beside the build trees.
if $tests; then
  npm_prefix="$(cd "$(dirname "$0")/.." && pwd)/build/npm"
  if [ ! -f "$npm_prefix/node_modules/acorn/package.json" ]; then
    mkdir -p "$npm_prefix"
    npm install --prefix "$npm_prefix" --no-save --no-audit --no-fund --loglevel=error acorn@8 || {
      echo "The tests need acorn 8 from the npm registry, and npm could not install it: on a machine that reaches" \
        "the registry, run 'npm pack acorn@8', bring the acorn-8.*.tgz it makes to this one and run" \
        "'npm install --prefix \"$npm_prefix\" --no-save /full/path/to/acorn-8.*.tgz', then this again." >&2
      exit 1
    }
  fi
fi
