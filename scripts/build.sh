#!/usr/bin/env bash
# Configures and builds everything into ./build (or $QUORLIN_BUILD); arguments go to
# the first configuration (e.g. -DQUORLIN_SANITIZE=address,undefined).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${QUORLIN_BUILD:-$top/build}
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$top" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
fi
cmake --build "$build" --parallel "${QUORLIN_JOBS:-$(nproc)}"
