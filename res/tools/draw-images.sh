#!/usr/bin/env bash
# Redraws the program's images into res/images with draw_images.cpp (Qt 6 Gui).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
g++ -std=c++17 -fPIC -O1 -o "$out/draw_images" "$here/draw_images.cpp" $(pkg-config --cflags --libs Qt6Gui)
QT_QPA_PLATFORM=offscreen "$out/draw_images" "$here/../images"
ls -l "$here/../images"
