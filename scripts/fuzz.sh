#!/usr/bin/env bash
# Builds the libFuzzer harnesses of fuzz/ with clang into ./build-fuzz (or
# $QUORLIN_FUZZ_BUILD) and runs each for SECONDS (default 60), starting from its seed
# corpus; new inputs collect in build-fuzz/corpus/<Name>, findings in
# build-fuzz/findings/. Prints each harness's executions; fails on a finding.
#   scripts/fuzz.sh [SECONDS]
#   scripts/fuzz.sh --replay     replays every seed corpus once (ctest -L fuzz)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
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

seconds=${1:-60}
mkdir -p "$build/findings"
status=0
summary=()
for harness in "$top"/fuzz/*Fuzz.cpp; do
  program=$(basename "$harness" .cpp)
  name=${program%Fuzz}
  mkdir -p "$build/corpus/$name"
  log="$build/findings/$name.log"
  echo "== $program for ${seconds}s"
  if "$build/fuzz/$program" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$build/findings/$name-" "$build/corpus/$name" "$top/fuzz/corpus/$name" >"$log" 2>&1; then
    result=ok
  else
    result="FINDING (see $log)"
    status=1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  summary+=("$(printf '%-24s %12s executions  %s' "$program" "${runs:-?}" "$result")")
done
printf '%s\n' "${summary[@]}"
exit $status
