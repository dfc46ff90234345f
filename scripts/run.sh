#!/usr/bin/env bash
# Installs what the build needs, builds, lays out a fresh device root and boots the
# instrument on the simulated board as the board's start-up does: it runs the boot
# launcher `brisvane`, which applies waiting update files or becomes the instrument
# program. A program that ends with the reboot status (75) is booted again, through
# the launcher; a boot loop (5 reboots within 10 s) ends the run.
# Options after the script name go to the programs (for example --window, --keys
# FILE, --board key=value); --keep keeps an existing device root; --no-build skips
# the package install and the build (the build folder must be there).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${QUORLIN_BUILD:-$top/build}
root=${QUORLIN_ROOT:-$top/device}
keep=0
make=1
args=()
for a in "$@"; do
  case "$a" in
    --keep) keep=1 ;;
    --no-build) make=0 ;;
    *) args+=("$a") ;;
  esac
done
if [ $make -eq 1 ]; then
  "$top/scripts/install-deps.sh"
  "$top/scripts/build.sh"
fi
[ $keep -eq 1 ] || rm -rf "$root"
mkdir -p "$root"
# What the board ships in NAND flash: every folder installs its files as component "device".
cmake --install "$build" --prefix "$root" --component device >/dev/null
for folder in "NAND Flash" Temp Windows; do mkdir -p "$root/$folder"; done
echo "Device root: $root"

launcher=$build/launcher/brisvane
program=$build/shell/quorlin
if [ ! -x "$launcher" ] || [ ! -x "$program" ]; then
  echo "The launcher or the instrument program is not built yet: the platform layer is built"
  echo "and tested, and the device root above is laid out. Run scripts/test.sh to exercise what exists."
  exit 0
fi

reboot_status=75
loop_reboots=5
loop_seconds=10
reboots=()
while true; do
  status=0
  "$launcher" --root "$root" --quorlin "$program" ${args[@]+"${args[@]}"} || status=$?
  [ $status -eq $reboot_status ] || exit $status
  now=$(date +%s)
  recent=()
  for t in ${reboots[@]+"${reboots[@]}"}; do
    [ $((now - t)) -lt $loop_seconds ] && recent+=("$t")
  done
  recent+=("$now")
  reboots=("${recent[@]}")
  if [ ${#reboots[@]} -ge $loop_reboots ]; then
    echo "run.sh: $loop_reboots reboots within $loop_seconds s: the device is in a boot loop; stopping." >&2
    exit 1
  fi
  echo "run.sh: reboot"
done
