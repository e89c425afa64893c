#!/bin/sh
# Builds and runs the generator of the toolkit's widget graphics; writes into resources/.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
g++ -std=c++17 -O1 -fPIC "$here/gui_images/draw_gui_images.cpp" -o "$out/draw_gui_images" \
    $(pkg-config --cflags --libs Qt5Gui)
QT_QPA_PLATFORM=offscreen "$out/draw_gui_images" "$here/../resources"
