#!/usr/bin/env bash
# Installs what the build needs, builds, lays out the device root and boots the
# instrument on the simulated board as the board's start-up does: it runs the boot
# launcher `brisvane`, which applies waiting update files or becomes the instrument
# program. The device keeps its files from run to run, as a unit keeps its flash:
# what the board ships is refreshed from the build, everything the instrument or its
# user wrote stays (--fresh starts from an empty device). A program that ends with the
# reboot status (75) is booted again, through the launcher; 5 reboots in a row that
# come before the instrument reached its scope view, or within a minute of their boot,
# end the run as a boot loop. `scripts/run.sh --help` lists the options.
# The command line is checked whole before anything is removed, built or written.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${QUORLIN_BUILD:-$top/build}
root=${QUORLIN_ROOT:-$top/device}

# The programs' options (the launcher takes them and passes them on to the instrument
# program) and the word of the value each takes; `brisvane --help` tells what they do.
program_options=(--root:DIR --board:KEY=VALUE --window: --keys:FILE --dump:FILE --dump-interval:MS
                 --text-log:FILE --remote-port:N --remote-listen:ADDR "--remote-allow:ADDR[,ADDR...]"
                 --quorlin:PATH)

usage() {
  cat <<EOF
usage: scripts/run.sh [OPTION]...
Builds, lays out the device root ($root; QUORLIN_ROOT or --root DIR names another)
and boots the instrument through the launcher. The device keeps its files from run to run.

  --fresh                         start from an empty device: remove the device root first
  --no-build                      skip the package install and the build (the build must be there)
  --keep                          keep the device's files (the default)
  --help                          print this text and exit

The programs' options, passed on to the launcher and the instrument program:
EOF
  if [ -x "$build/launcher/brisvane" ]; then
    "$build/launcher/brisvane" --help | sed -n '/^  --/p' | grep -v '^  --help '
  else
    local entry word
    for entry in "${program_options[@]}"; do
      word=${entry#*:}
      echo "  ${entry%%:*}${word:+ $word}"
    done
    echo "(build first to see what each does: scripts/build.sh)"
  fi
}

refuse() {
  echo "run.sh: $1" >&2
  usage >&2
  exit 2
}

# The value word of a program option, or "none" for an option it does not know.
value_word() {
  local entry
  for entry in "${program_options[@]}"; do
    if [ "${entry%%:*}" = "$1" ]; then
      echo "${entry#*:}"
      return
    fi
  done
  echo none
}

fresh=0
make=1
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --help | -h) usage; exit 0 ;;
    --fresh) fresh=1 ;;
    --keep) ;;
    --no-build) make=0 ;;
    *)
      word=$(value_word "$1")
      [ "$word" != none ] || refuse "unknown option $1"
      if [ -n "$word" ]; then
        [ $# -ge 2 ] || refuse "$1 needs $word"
        if [ "$1" = --root ]; then root=$2; else args+=("$1" "$2"); fi
        shift
      else
        args+=("$1")
      fi
      ;;
  esac
  shift
done

if [ $make -eq 1 ]; then
  "$top/scripts/install-deps.sh"
  "$top/scripts/build.sh"
fi
[ $fresh -eq 0 ] || rm -rf "$root"
. "$top/scripts/device-root.sh"
lay_out_device "$build" "$root"
echo "Device root: $root"

launcher=$build/launcher/brisvane
program=$build/shell/quorlin
if [ ! -x "$launcher" ] || [ ! -x "$program" ]; then
  echo "The launcher or the instrument program is not built yet: the platform layer is built"
  echo "and tested, and the device root above is laid out. Run scripts/test.sh to exercise what exists."
  exit 0
fi

# A boot counts towards a loop when it asked for the reboot before the instrument took
# keys (the program creates QUORLIN_UP_FILE then) or within a minute of its start.
# The launcher starts with SIGINT and SIGTERM blocked, and they stay blocked through its
# exec of the instrument program, which takes them as its power-off: Ctrl-C or a SIGTERM
# at any moment of a boot ends the run in order, never by the signal's default action.
# QUORLIN_LOOP_REBOOTS sets how many such reboots in a row make a loop (5; the tests of the
# whole boot path take fewer, as every boot takes its real time).
reboot_status=75
loop_reboots=${QUORLIN_LOOP_REBOOTS:-5}
loop_seconds=60
up_file=$(mktemp -u)
trap 'rm -f "$up_file"' EXIT
in_a_row=0
while true; do
  rm -f "$up_file"
  started=$(date +%s)
  status=0
  env --block-signal=INT --block-signal=TERM QUORLIN_UP_FILE="$up_file" \
    "$launcher" --root "$root" --quorlin "$program" ${args[@]+"${args[@]}"} || status=$?
  [ $status -eq $reboot_status ] || exit $status
  if [ ! -e "$up_file" ] || [ $(($(date +%s) - started)) -lt $loop_seconds ]; then
    in_a_row=$((in_a_row + 1))
  else
    in_a_row=0
  fi
  if [ $in_a_row -ge $loop_reboots ]; then
    echo "run.sh: $loop_reboots reboots in a row came before the instrument reached its scope view or" \
         "within $loop_seconds s of their boot: the device is in a boot loop; stopping." >&2
    exit 1
  fi
  echo "run.sh: reboot"
done
