#!/usr/bin/env bash
# Builds the program (installing Qt 6 and the fonts with apt when missing) and
# starts it. Needs a desktop session (X11 or Wayland).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh run
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target ombrix-pdf-split-merge
exec ./build/wizard/ombrix-pdf-split-merge "$@"
