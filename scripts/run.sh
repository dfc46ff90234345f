#!/usr/bin/env bash
# Installs what the build needs, builds, lays out a fresh device root and boots the
# instrument on the simulated board. Options after the script name go to the program
# (for example --window, --keys FILE); --keep keeps an existing device root.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${QUORLIN_BUILD:-$top/build}
root=${QUORLIN_ROOT:-$top/device}
keep=0
args=()
for a in "$@"; do
  if [ "$a" = "--keep" ]; then keep=1; else args+=("$a"); fi
done
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh"
[ $keep -eq 1 ] || rm -rf "$root"
mkdir -p "$root"
# What the board ships in NAND flash: every folder installs its files as component "device".
cmake --install "$build" --prefix "$root" --component device >/dev/null
for folder in "NAND Flash" Temp Windows; do mkdir -p "$root/$folder"; done
echo "Device root: $root"
program=$build/shell/quorlin
if [ -x "$program" ]; then
  exec "$program" --root "$root" "${args[@]}"
fi
echo "The instrument program is not built yet: the platform layer is built and tested,"
echo "and the device root above is laid out. Run scripts/test.sh to exercise what exists."
