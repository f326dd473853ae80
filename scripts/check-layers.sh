#!/usr/bin/env bash
# The engine and platform/core must build without Qt: no Qt header there.
set -euo pipefail
cd "$(dirname "$0")/.."
if grep -rnE '#\s*include\s*[<"]Q[A-Za-z]*[>"/]|#\s*include\s*[<"]Qt' engine platform/core; then
  echo "A Qt header is included in engine/ or platform/core." >&2
  exit 1
fi
