#!/usr/bin/env bash
# Builds the libFuzzer harnesses of fuzz/ with clang into ./build-fuzz (or
# $QUORLIN_FUZZ_BUILD) and runs each for SECONDS (default 180: twice the 90 s in which
# the library checker's harness found a read past its buffer from its seeds), starting
# from its seed corpus; QUORLIN_FUZZ_JOBS harnesses at once (default: half the cores),
# each at nice 15. New inputs collect in build-fuzz/corpus/<Name>, findings
# in build-fuzz/findings/. Prints each harness's executions; fails on a finding.
#   scripts/fuzz.sh [SECONDS]
#   scripts/fuzz.sh --replay     replays every seed corpus once (ctest -L fuzz)
#   scripts/fuzz.sh --help       this text (-h too); it installs, builds and runs nothing
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/usage.sh" "$@"
build=${QUORLIN_FUZZ_BUILD:-$top/build-fuzz}
"$top/scripts/install-deps.sh"
if [ ! -f "$build/CMakeCache.txt" ]; then
  generator=()
  command -v ninja >/dev/null && generator=(-G Ninja)
  CC=clang CXX=clang++ cmake -S "$top" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUORLIN_FUZZ=ON -DQUORLIN_BUILD_BENCH=OFF
fi
cmake --build "$build" --parallel "${QUORLIN_JOBS:-$(nproc)}" --target fuzz_all

if [ "${1:-}" = "--replay" ]; then
  cd "$build"
  exec ctest --output-on-failure --parallel "${QUORLIN_JOBS:-$(nproc)}" -L fuzz
fi

seconds=${1:-180}
jobs=${QUORLIN_FUZZ_JOBS:-$(( $(nproc) / 2 > 1 ? $(nproc) / 2 : 1 ))}
mkdir -p "$build/findings"
# One harness: its log, and a line "<program> <executions> <result>" in <Name>.result.
run_harness() {
  local program=$1 name=${1%Fuzz}
  local log="$build/findings/$name.log" result=ok
  mkdir -p "$build/corpus/$name"
  nice -n 15 "$build/fuzz/$program" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$build/findings/$name-" "$build/corpus/$name" "$top/fuzz/corpus/$name" >"$log" 2>&1 ||
    result="FINDING (see $log)"
  local runs
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  printf '%-24s %12s executions  %s\n' "$program" "${runs:-?}" "$result" >"$build/findings/$name.result"
}
programs=()
for harness in "$top"/fuzz/*Fuzz.cpp; do programs+=("$(basename "$harness" .cpp)"); done
echo "== ${#programs[@]} harnesses, ${seconds}s each, $jobs at once"
for program in "${programs[@]}"; do
  rm -f "$build/findings/${program%Fuzz}.result"
  run_harness "$program" &
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
done
wait
status=0
for program in "${programs[@]}"; do
  line=$(cat "$build/findings/${program%Fuzz}.result" 2>/dev/null || echo "$program ? no result")
  echo "$line"
  [[ $line == *" ok" ]] || status=1
done
exit $status
