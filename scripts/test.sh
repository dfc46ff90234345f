#!/usr/bin/env bash
# Installs what the build needs, builds, and runs every unit test.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh"
cd "${QUORLIN_BUILD:-$top/build}"
ctest --output-on-failure --parallel "$(nproc)" --timeout 300 "$@"
