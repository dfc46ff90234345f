#!/usr/bin/env bash
# Installs what the build needs, builds, lays out the device root and boots the
# instrument on the simulated board as the board's start-up does: it runs the boot
# launcher `brisvane`, which applies waiting update files or becomes the instrument
# program. The device keeps its files from run to run, as a unit keeps its flash: a
# shipped file is installed from the build only where the device has none or still has
# the copy the last layout installed (device-root.sh); everything the instrument, an
# update or its user wrote stays. --fresh starts from an empty device. A program that
# ends with the reboot status (75) is booted again, through the launcher; 5 reboots in a
# row that come before the instrument reached its scope view, or within a minute of their
# boot, end the run as a boot loop. `scripts/run.sh --help` lists the options.
#
# The command line is checked whole, names and values, before anything is installed,
# built, removed or written: names and the presence of values against the programs' own
# option table (platform/ProgramOptions.txt), the device root against what --fresh may
# empty (and nothing mounted below it), and the values by the launcher's own check
# (brisvane --check) on the build that is there. Without a build yet (a fresh clone) that
# check runs right after the build, still before the device root is touched.

# SIGINT, SIGTERM and SIGHUP (Ctrl-C, a supervisor's kill, a closed terminal) end the run
# in order at any moment, from the script's first line on: one that comes before the
# first boot ends the run before the next step (the layout's install of the build, which
# may wait, is ended within a second, with whatever it started); one that comes during a
# boot goes to the program, which powers off in order (the instrument) or completes its
# update (the launcher), and the run then ends without booting again. One sent to the run's process
# group ends the step it comes in (a tool, or the launcher in the moment before it runs
# in a group of its own): a run that ends by the very signal it was asked to stop by
# ends as stopped, with 0. `caught` counts the stop signals, so that a wait can tell one
# that came while it was being prepared.
stop=
caught=0
trap 'stop=INT stopped_status=130 caught=$((caught + 1))' INT
trap 'stop=TERM stopped_status=143 caught=$((caught + 1))' TERM
trap 'stop=HUP stopped_status=129 caught=$((caught + 1))' HUP
end_if_stopped() {
  [ -z "$stop" ] || { echo "run.sh: stopped by SIG$stop before the boot" >&2; exit 0; }
}
# The up-file goes with the run, through the root's own Temp folder (up_file_tool): what
# stands in the way (a link in place of Temp, a folder under the up file's name, which the
# next boot names) is said and left, and never fails the run's end.
at_exit() {
  local status=$? fault
  if [ -n "${up_file:-}" ]; then
    fault=$(up_file_tool end 2>&1 >/dev/null) || echo "run.sh: $fault" >&2
  fi
  [ -z "$stop" ] || [ "$status" -ne "$stopped_status" ] || end_if_stopped
}
trap at_exit EXIT

# Everything below is one group, read whole before any of it runs: a trap that comes while
# bash is reading a command substitution fails to parse and ends the script (bash 5.2), so
# once the traps are set no line is left to read when a signal may come.
{
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${QUORLIN_BUILD:-$top/build}
root=${QUORLIN_ROOT:-$top/device}
options_table=$top/platform/ProgramOptions.txt
launcher=$build/launcher/brisvane
program=$build/shell/quorlin

# The option lines run.sh passes on: NAME VALUE-WORD HELP ("-": a switch). --check is
# the launcher's answer to run.sh itself, --help run.sh's own.
program_options() {
  local scope name word check help
  while read -r scope name word check help; do
    case "$scope:$name" in
      both:* | launcher:*) [ "$name" = --check ] || [ "$name" = --help ] || echo "$name $word $help" ;;
    esac
  done <"$options_table"
}

usage() {
  cat <<EOF
usage: scripts/run.sh [OPTION]...
Builds, lays out the device root ($root; QUORLIN_ROOT or --root DIR names another)
and boots the instrument through the launcher. The device keeps its files from run to run.

  --fresh                         start from an empty device: empty the device root first
                                  (only a device root or an empty folder, and never one with
                                  a file system mounted below it)
  --no-build                      skip the package install and the build (the build must be there)
  --keep                          keep the device's files (the default)
  --help                          print this text and exit

The programs' options, passed on to the launcher and the instrument program:
EOF
  local name word help left
  while read -r name word help; do
    left=$name
    [ "$word" = - ] || left="$name $word"
    # The programs' own default is ./device; run.sh's is the clone's device folder.
    [ "$name" != --root ] || help="the device root (else QUORLIN_ROOT, else the clone's device folder, $top/device)"
    printf '  %-30s  %s\n' "$left" "$help"
  done < <(program_options)
}

refuse() {
  echo "run.sh: $1" >&2
  usage >&2
  exit 2
}

# A run that cannot go on with the device root it was given: status 2, no usage.
fail() {
  echo "run.sh: $1" >&2
  exit 2
}

# The value word of a program option, or "none" for an option it does not know.
value_word() {
  local name word help
  while read -r name word help; do
    if [ "$name" = "$1" ]; then
      echo "$word"
      return
    fi
  done < <(program_options)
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
      if [ "$word" != - ]; then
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

# Why this user cannot write the existing FOLDER: a file system mounted read-only (the
# whole of it, or this mount of it), else its permissions.
why_not_writable() {
  if python3 -c 'import os, sys; sys.exit(not os.statvfs(sys.argv[1]).f_flag & os.ST_RDONLY)' "$1" 2>/dev/null; then
    echo "a read-only file system"
  else
    echo "its permissions allow this user no change"
  fi
}

# The device root: a device (it holds "NAND Flash"), an empty folder or none yet, that
# this user can read and write. The layout writes into it and --fresh empties it, so no
# other folder, and never "/".
[ -n "$root" ] || refuse "--root needs DIR, not an empty text (QUORLIN_ROOT or --root names the device root)"
# A relative root names a folder of the folder run.sh was started in: it is made absolute
# before anything uses it (the layout works in folders of its own). The programs' other
# file names (--dump, --keys, --text-log) are opened from the folder run.sh was started
# in, which the launcher and the instrument program keep.
case $root in /*) ;; *) root=$PWD/$root ;; esac
if [ "$(realpath -m -- "$root")" = / ]; then
  refuse "the device root cannot be /"
elif [ -e "$root" ] && [ ! -d "$root" ]; then
  refuse "the device root $root is a file, not a folder"
elif [ -d "$root" ] && { [ ! -r "$root" ] || [ ! -x "$root" ]; }; then
  fail "the device root $root cannot be read (its permissions allow this user no listing or no entry): nothing was touched"
elif [ -d "$root" ] && [ ! -w "$root" ]; then
  fail "the device root $root cannot be written ($(why_not_writable "$root")): nothing was touched"
elif [ -d "$root" ] && [ ! -d "$root/NAND Flash" ] && [ -n "$(ls -A -- "$root")" ]; then
  refuse "$root is not a device root (it holds no \"NAND Flash\" folder) and is not empty: it is left as it is"
fi

# --fresh empties the root and nothing beyond it: a file system mounted anywhere below
# the root (a stick mounted at "Hard Disk", a bind mount of a folder of the same disk too)
# refuses the run before anything is removed. The mount table names every mount point,
# bind mounts too, with a space, a tab, a newline and a backslash as octal escapes.
# The first one is printed whole, a newline in its name too, and ends with "/".
mounts_below() {
  resolve "$1" || return 0
  below="${REPLY%/}/" LC_ALL=C awk '
    function unescape(text,   out) {
      out = ""
      while (match(text, /\\[0-7][0-7][0-7]/)) {
        out = out substr(text, 1, RSTART - 1) \
              sprintf("%c", substr(text, RSTART + 1, 1) * 64 + substr(text, RSTART + 2, 1) * 8 + substr(text, RSTART + 3, 1))
        text = substr(text, RSTART + 4)
      }
      return out text
    }
    { point = unescape($5); if (index(point, ENVIRON["below"]) == 1) { printf "%s/", point; exit } }' /proc/self/mountinfo
}
# The path without links of the existing PATH, in REPLY: whole, a name that ends in a
# newline too.
resolve() {
  REPLY=$(realpath -e -- "$1" && echo /) || return 1
  REPLY=${REPLY%$'\n/'}
}
refuse_mounts_below() {
  [ $fresh -eq 1 ] && [ -d "$root" ] || return 0
  local mounted
  mounted=$(mounts_below "$root")
  [ -z "$mounted" ] ||
    fail "--fresh empties the device root, and a file system is mounted below it at ${mounted%/}: nothing was removed. Unmount it, or leave out --fresh."
}
refuse_mounts_below

# One run at a time uses a device root: the run holds a lock on the root folder (flock on
# descriptor 9) from the moment the root is there until it ends, and the programs it
# starts hold it with it. A second run on a root in use is refused at once, before it
# checks, builds or touches anything. The build's tools run without it.
# A lock that cannot be taken for another reason (the root's file system keeps no locks,
# no flock on this machine) ends the run too, saying what failed.
root_locked=0
in_use=3
lock_device_root() {
  [ $root_locked -eq 0 ] && [ -d "$root" ] || return 0
  local fault status=0
  { exec 9<"$root"; } 2>/dev/null || fail "the device root $root cannot be opened to lock it: nothing was touched"
  fault=$(flock -n -E $in_use 9 2>&1) || status=$?
  [ $status -ne $in_use ] || fail "the device root is in use: another run has $root; nothing was touched"
  [ $status -eq 0 ] ||
    fail "the device root $root cannot be locked: flock failed (status $status${fault:+: $fault}): nothing was touched"
  root_locked=1
}
lock_device_root

# The values, by the launcher's own check (it writes nothing); a build older than the
# check has none to offer.
check_values() {
  [ -x "$launcher" ] && grep -q -- '^  --check ' < <("$launcher" --help) || return 0
  local fault status=0
  fault=$("$launcher" --check --root "$root" ${args[@]+"${args[@]}"} 2>&1 >/dev/null) || status=$?
  [ $status -eq 0 ] || end_if_stopped
  # The fault is what comes before the launcher's usage: whole, a name in it that holds a
  # newline too.
  fault=${fault%%$'\n'usage: *}
  [ $status -eq 0 ] || [ $status -ne 2 ] || refuse "${fault#brisvane: }"
  [ $status -eq 0 ] || { echo "$fault" >&2; exit $status; }
}
check_values

# A step that fails ends the run with its status; one that failed because the run was
# asked to stop (a signal to the group ends the step's programs too) ends it as stopped.
step() {
  local status=0
  "$@" 9<&- || status=$?
  [ $status -eq 0 ] || { end_if_stopped; exit $status; }
}

if [ $make -eq 1 ]; then
  end_if_stopped
  step "$top/scripts/install-deps.sh"
  step "$top/scripts/build.sh"
  check_values
fi
if [ ! -x "$launcher" ] || [ ! -x "$program" ]; then
  echo "run.sh: the launcher or the instrument program is not built ($build): run scripts/build.sh," \
       "or leave out --no-build." >&2
  exit 1
fi
end_if_stopped
mkdir -p -- "$root"
lock_device_root
# --fresh empties the root (the lock stays on its folder), once more sure that nothing
# is mounted below it: the build may have taken minutes.
refuse_mounts_below
# The removal itself checks each folder as it reaches it: a mount made meanwhile (a stick
# put in during the removal) stops it there, and what is mounted keeps its files.
empty_device_root() {
  local fault status=0
  fault=$(python3 "$top/scripts/remove-tree.py" --contents "$root" 2>&1 9<&-) || status=$?
  [ $status -eq 0 ] || end_if_stopped
  [ $status -ne 2 ] ||
    fail "--fresh empties the device root, and a file system came to be mounted below it at $fault while it was emptied: the removal stopped there, and what is mounted keeps its files. Unmount it, or leave out --fresh."
  [ $status -eq 0 ] || fail "--fresh could not empty the device root: $fault"
}
[ $fresh -eq 0 ] || empty_device_root
end_if_stopped

# The up file is the device's own, Temp/Booted.up, reached through the root's own Temp
# folder: each step of the root's path without links (real_root) opened as a folder with
# no link followed, by the instrument that makes it as by up-file.py, which removes it
# before each boot (one a killed run left too) and when the run ends. A Temp that is no
# folder of the root's own (a link, a file) or that cannot be written, or a folder under
# the up file's name, ends the run before the boot with status 2, naming it; a Temp
# mounted from elsewhere is the root's Temp. The layout stages its files in Temp too, so
# Temp is looked at before it.
resolve "$root" || fail "the device root $root cannot be found: nothing was booted"
real_root=$REPLY
up_file_tool() {
  python3 "$top/scripts/up-file.py" "$1" "$real_root" "$root" 9<&-
}
check_up_file() {
  local fault status=0
  fault=$(up_file_tool "$1" 2>&1) || status=$?
  # The fault is said once: the run's end does not try again.
  [ $status -eq 0 ] || { up_file=; end_if_stopped; fail "$fault"; }
  came_up=$fault
}
check_up_file check

. "$top/scripts/device-root.sh"
step lay_out_device "$build" "$root"
echo "Device root: $root"
up_file=$real_root/Temp/Booted.up

# Whether the launcher has SIGINT, SIGTERM and SIGHUP blocked: env blocks them and then
# becomes the launcher, so they are blocked once the process runs neither this shell
# (the moment after its start) nor env.
blocks_end_signals() {
  local running
  running=$(readlink "/proc/$1/exe") || return 1
  [ "$running" != "$(readlink /proc/$$/exe)" ] && [ "$running" != "$(readlink -f "$(command -v env)")" ]
}

# Runs the launcher and waits for it. It runs in a process group of its own, so that a
# signal for the run (Ctrl-C on the terminal, a signal to run.sh or to its group) reaches
# run.sh alone, which passes it on once the launcher has the signals blocked: in its first
# moments, before env has blocked them, a signal would end it by its default action.
#
# A process forked in its group of its own is a member of run.sh's group for a moment, and
# a signal to that group then ends it too; bash forgets a job a signal ended, and a wait
# given a job it forgot waits for the others alone. So the launcher is looked for before
# each wait (one that ended is taken by a wait for its number, which needs no job), and a
# wait on a tick started while a stop signal came is not made: that tick may be gone, and
# the stop is passed on first. A tick is never signalled (its number may be another
# process's once it ended): it holds none of the run's files and ends within its second.
# Sets status.
boot() {
  local child ended tick caught_before sent=
  set -m
  env --block-signal=INT --block-signal=TERM --block-signal=HUP QUORLIN_UP_FILE="$up_file" \
    "$launcher" --root "$root" --quorlin "$program" ${args[@]+"${args[@]}"} &
  child=$!
  set +m
  while true; do
    pass_stop_on "$child"
    if ! kill -0 "$child" 2>/dev/null; then
      status=0
      wait "$child" || status=$?
      return 0
    fi
    # The tick bounds the wait: a signal that comes just before it is seen within a second.
    # It runs in a group of its own too, so that a signal to run.sh's group leaves it be.
    caught_before=$caught
    set -m
    sleep 1 >/dev/null 2>&1 9<&- &
    tick=$!
    set +m
    # A stop to pass on, or one that came as the tick started (it may have ended the tick),
    # is passed on before any wait.
    if [ "$caught" != "$caught_before" ] || { [ -n "$stop" ] && [ -z "$sent" ]; }; then continue; fi
    ended= status=0
    wait -n -p ended "$child" "$tick" || status=$?
    [ "${ended:-}" != "$child" ] || return 0
  done
}

# Passes the stop signal, once, on to the launcher CHILD as soon as it has the signals
# blocked (a launcher that ended meanwhile gets none).
pass_stop_on() {
  while [ -n "$stop" ] && [ -z "$sent" ] && kill -0 "$1" 2>/dev/null; do
    if blocks_end_signals "$1"; then
      kill -s "$stop" "$1" 2>/dev/null || true
      sent=$stop
    else
      sleep 0.01 9<&- || true
    fi
  done
}

# A boot counts towards a loop when it asked for the reboot before the instrument took
# keys (the program creates the up file then) or within a minute of its start.
# QUORLIN_LOOP_REBOOTS sets how many such reboots in a row make a loop (5; the tests of the
# whole boot path take fewer, as every boot takes its real time).
reboot_status=75
loop_reboots=${QUORLIN_LOOP_REBOOTS:-5}
loop_seconds=60
in_a_row=0
check_up_file clear
while true; do
  end_if_stopped
  started=$(date +%s)
  boot
  [ $status -eq $reboot_status ] || exit $status
  if [ -n "$stop" ]; then
    echo "run.sh: stopped by SIG$stop: the boot completed what it was doing (an update is installed);" \
         "the device is not booted again" >&2
    exit 0
  fi
  check_up_file clear
  if [ -z "$came_up" ] || [ $(($(date +%s) - started)) -lt $loop_seconds ]; then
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
}
