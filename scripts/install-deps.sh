#!/usr/bin/env bash
# Installs what building and testing need on a Debian 12 machine, when missing.
# Usage: scripts/install-deps.sh [test|run|fuzz]
set -euo pipefail
what=${1:-test}
pkgs=(build-essential cmake ninja-build pkg-config libgtest-dev
      qpdf poppler-utils ghostscript python3
      qt6-base-dev qt6-base-dev-tools libgl-dev fonts-dejavu-core fonts-dejavu-extra)
if [ "$what" = fuzz ]; then
  pkgs+=(clang libclang-rt-14-dev)
fi
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
fi
