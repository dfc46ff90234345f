#!/usr/bin/env bash
# Installs what the build needs, builds, and runs every unit test, then (in the plain
# build) the user-path scenarios of scenarios/ (CTest label "scenario").
#   scripts/test.sh              the build in ./build: unit tests, then scenarios
#   scripts/test.sh --scenarios  the build in ./build: the scenarios only
#   scripts/test.sh --sanitize   AddressSanitizer + UndefinedBehaviorSanitizer, in ./build-asan (at -O1,
#                                with clang when it is installed and CXX names no compiler;
#                                the fuzz harnesses built as replayers of their seed corpora run too,
#                                and the power-off scenarios)
#   scripts/test.sh --rest       what --sanitize leaves out, in a plain build (./build-rest) of the
#                                programs and of the test programs holding those tests: those
#                                unit tests, then the scenarios (the CI runs it after --sanitize)
#   scripts/test.sh --tsan       ThreadSanitizer, in ./build-tsan
#   scripts/test.sh --help       this text (-h too); it installs, builds and runs nothing
# Further arguments go to ctest (e.g. -R BootTest, -R scenario.autoscale).
# QUORLIN_SCENARIO_JOBS sets how many scenarios run at once (default: six a core, at least
# 8; a scenario spends most of its time waiting on the simulated board's timing and its
# key feed, using about a tenth of a core).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/usage.sh" "$@"
# Line tables only: enough for a sanitizer's or a debugger's backtrace, and a third less
# compile time than full debug information.
config=("-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG")
skip=()
scenario_filter=()
units=1
scenarios=1
# CTest's limit is a last resort for a test whose own bounds failed: a machine at load 50
# makes a test of a minute's processor time take many minutes.
timeout=1500
# The unit tests the sanitizer run leaves out, and the programs that hold them:
# The auto-power-off tests step the timers through minutes of virtual time, paint by
# paint: several minutes each under the sanitizers.
# The stopped readout sweep reads the same code paths with each pair of shapes and in
# Normal, Peak detect and Average alike (all of its shards together cost about two and
# a half CPU minutes there): one pair, in Normal and Hi-Res, on both models, runs under
# the sanitizers; the rest of its shards, and the noisy-level sweep, whose paths those
# Hi-Res shards read too, run in the plain build, as does the running-record sweep (the
# running chain tests take its record paths under the sanitizers).
# The kill at every file call of a kernel image's write, of the boot after one whose end
# was not noted, of a good package's try (the earlier package, one that replaces the
# launcher, one changed after the kill) and of a failed install (the names kept, every
# file old), and the cuts of a removed package's try and a new one's, boot the launcher
# after each of their kills: minutes each under the sanitizers; the install's other kill tests, the table's,
# the launcher program's and the rollback's recovery, run there. The failed-call tests
# (FailedCalls: an update's boot with each file call failing, a nearly full registry or
# root) boot the launcher seven times a case, a minute and a half an update there; the
# tracer's own fault test runs under the sanitizers.
# The run.sh tests try the shell script's own paths (its command line, layout, signals,
# Temp, the update files it is given, boot loops), most with a stand-in for the program or
# a minute of boots: the launcher's and the program's code they reach is run under the
# sanitizers by the launcher's tests and the program's own runs (Quorlin*).
unsanitized='^RunSh|^Updates/FailedCalls\.|^UnnotedUpdateFile\.|PowerOffTest\.(KeysRestartOrStopTheTimerByView|TheTimerSavesTheSettings|TheViewHooksReach)|LauncherTest\.AKillAtAnyFileCallOf(AKernelImagesWrite|AGoodPackagesTry|ATryThatReplacesTheLauncher|ATryThenAChangeOfTheUnit|TheBootAfterAWrite)|LauncherTest\.ANewPackageTakenAway|FailedInstallKills\.AKillAtAnyFileCallOfAFailedInstall(LeavesEveryFileOld|KeepsTheUnitsSpelling)|StoppedChainSweep\.[^/]*/[12]_GS_s_(Peak_detect|Average)_|StoppedChainSweep\.[^/]*/[^ ]*_(10_pulse_and_DC|sine_and_square|DC_and_10_pulse)|StoppedNoiseSweep\.|RunningChainSweep\.'
unsanitized_programs='shell_tests;launcher_tests;readout_sweep_tests'
case "${1:-}" in
  --scenarios)
    shift
    units=0
    ;;
  --sanitize)
    shift
    export QUORLIN_BUILD=${QUORLIN_BUILD:-$top/build-asan}
    # clang builds the instrumented code in about a third less time than g++ (the plain
    # builds keep g++); CXX chooses another. A build folder keeps the compiler it was made with.
    if [ -z "${CXX:-}" ] && command -v clang++ >/dev/null && command -v clang >/dev/null; then
      export CC=clang CXX=clang++
    fi
    config=(-DQUORLIN_SANITIZE=address,undefined -DQUORLIN_FUZZ_REPLAY=ON -DQUORLIN_BUILD_BENCH=OFF
            "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG")
    skip=(-E "$unsanitized")
    # The power-off scenarios run here too: the program's end leaves no sanitizer report.
    scenarios=1
    scenario_filter=(-R '^scenario\.power_off')
    export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1}
    export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
    ;;
  --rest)
    shift
    export QUORLIN_BUILD=${QUORLIN_BUILD:-$top/build-rest}
    config+=("-DQUORLIN_TEST_PROGRAMS=$unsanitized_programs")
    skip=(-R "$unsanitized")
    ;;
  --tsan)
    shift
    scenarios=0
    export QUORLIN_BUILD=${QUORLIN_BUILD:-$top/build-tsan}
    config=(-DQUORLIN_SANITIZE=thread)
    export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$top/scripts/tsan.supp}
    ;;
esac
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh" "${config[@]}"
cd "${QUORLIN_BUILD:-$top/build}"
# A fresh build has no timings of its own yet: start from those of scripts/test-costs.txt
# (the tests of over 4 s, in either build), so that CTest starts the longest first and
# the short ones fill the time they take, instead of a long one starting last.
costs=Testing/Temporary/CTestCostData.txt
if [ ! -f "$costs" ]; then
  mkdir -p "$(dirname "$costs")"
  cp "$top/scripts/test-costs.txt" "$costs"
fi
status=0
# Two tests a core: the run.sh, launcher and save tests spend most of their time waiting on
# the processes they start, and would leave a core idle at one a core.
if [ $units -eq 1 ]; then
  ctest --output-on-failure --parallel "${QUORLIN_JOBS:-$(( 2 * $(nproc) ))}" --timeout "$timeout" -LE scenario "${skip[@]}" "$@" ||
    status=$?
fi
if [ $scenarios -eq 1 ]; then
  jobs=${QUORLIN_SCENARIO_JOBS:-$(( 6 * $(nproc) > 8 ? 6 * $(nproc) : 8 ))}
  ctest --output-on-failure --parallel "$jobs" -L scenario "${scenario_filter[@]}" "$@" || status=$?
fi
exit $status
