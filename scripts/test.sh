#!/usr/bin/env bash
# Installs what the build needs, builds, and runs every unit test.
#   scripts/test.sh              the build in ./build
#   scripts/test.sh --sanitize   AddressSanitizer + UndefinedBehaviorSanitizer, in ./build-asan
#   scripts/test.sh --tsan       ThreadSanitizer, in ./build-tsan
# Further arguments go to ctest (e.g. -R BootTest).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
config=()
case "${1:-}" in
  --sanitize)
    shift
    export QUORLIN_BUILD=${QUORLIN_BUILD:-$top/build-asan}
    config=(-DQUORLIN_SANITIZE=address,undefined)
    export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1}
    export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
    ;;
  --tsan)
    shift
    export QUORLIN_BUILD=${QUORLIN_BUILD:-$top/build-tsan}
    config=(-DQUORLIN_SANITIZE=thread)
    export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$top/scripts/tsan.supp}
    ;;
esac
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh" "${config[@]}"
cd "${QUORLIN_BUILD:-$top/build}"
ctest --output-on-failure --parallel "${QUORLIN_JOBS:-$(nproc)}" --timeout 300 "$@"
