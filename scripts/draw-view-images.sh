#!/bin/sh
# Builds and runs the generator of the image views' panel graphics; writes into resources/.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
g++ -std=c++17 -O1 -fPIC "$here/view_images/draw_view_images.cpp" -o "$out/draw_view_images" \
    $(pkg-config --cflags --libs Qt5Gui)
QT_QPA_PLATFORM=offscreen "$out/draw_view_images" "$here/../resources"
