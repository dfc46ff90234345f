#!/usr/bin/env bash
# Runs the instrument for MINUTES on a fresh device root with a random key feed and
# prints its resident memory and CPU use once a minute, and the wake-ups a second of the
# whole process and of each thread (its context switches in /proc, by thread name and id).
#   scripts/soak.sh MINUTES            running acquisition (the feed never stops it)
#   scripts/soak.sh MINUTES --stopped  RUN/STOP once after the boot, then the same feed
#   scripts/soak.sh MINUTES --idle     RUN/STOP once after the boot, then no key at all
#   scripts/soak.sh --help             this text (-h too)
# The build folder must be there (scripts/build.sh); QUORLIN_BUILD names another one.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/usage.sh" "$@"
build=${QUORLIN_BUILD:-$top/build}
minutes=${1:?usage: scripts/soak.sh MINUTES [--stopped]}
stopped=0
fed=1
case "${2:-}" in
  --stopped) stopped=1 ;;
  --idle) stopped=1 fed=0 ;;
esac
work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
root=$work/device
. "$top/scripts/device-root.sh"
lay_out_device "$build" "$root"

# Keys that change what is shown but neither power off nor start or stop acquisition.
keys=(F1 F2 F3 F4 F5 CHANNEL TRIGGER HORIZONTAL ACQUIRE DISPLAY CURSOR MEASURE MATH
      CH1_VDIV_UP CH1_VDIV_DOWN CH2_VDIV_UP CH2_VDIV_DOWN TDIV_UP TDIV_DOWN
      CH1_POS_UP CH1_POS_DOWN CH2_POS_UP CH2_POS_DOWN HPOS_LEFT HPOS_RIGHT)
feed=$work/keys.txt
{
  echo "wait 16000"
  [ $stopped -eq 1 ] && echo "press RUN_STOP"
  for _ in $(seq $((minutes * 60))); do
    [ $fed -eq 1 ] && echo "press ${keys[RANDOM % ${#keys[@]}]}"
    echo "wait $((500 + RANDOM % 1000))"
  done
} >"$feed"

"$build/shell/quorlin" --root "$root" --keys "$feed" >"$work/quorlin.log" 2>&1 &
pid=$!
ticks=$(getconf CLK_TCK)
cpu() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
# One line a thread: id, name, context switches so far.
switches() {
  for task in /proc/"$pid"/task/*; do
    awk -v id="${task##*/}" -v name="$(cat "$task/comm" 2>/dev/null)" \
      '/ctxt_switches/ {n += $2} END {if (name != "") print id, name, n}' "$task/status" 2>/dev/null || true
  done
}
# Wake-ups a second between two switches() lists: the whole process, then each thread
# (name/id) that woke at all.
wakeups() {
  awk 'NR == FNR {before[$1] = $3; next} {d = ($3 - before[$1]) / 60; total += d
       if (d >= 0.05) threads = threads sprintf(" %s/%s %.1f", $2, $1, d)}
       END {printf "        wake-ups/s %.1f:%s\n", total, threads}' "$1" "$2"
}
echo "minute  rss_MB  cpu_%"
last=$(cpu)
switches >"$work/switches.last"
for minute in $(seq "$minutes"); do
  sleep 60
  kill -0 "$pid" 2>/dev/null || { echo "quorlin ended early; log: $work/quorlin.log" >&2; trap - EXIT; exit 1; }
  now=$(cpu)
  rss=$(awk '/VmRSS/ {printf "%.1f", $2 / 1024}' "/proc/$pid/status")
  switches >"$work/switches.now"
  awk -v m="$minute" -v r="$rss" -v d="$((now - last))" -v t="$ticks" 'BEGIN {printf "%6d  %6s  %5.1f\n", m, r, d * 100 / (t * 60)}'
  wakeups "$work/switches.last" "$work/switches.now"
  mv "$work/switches.now" "$work/switches.last"
  last=$now
done
