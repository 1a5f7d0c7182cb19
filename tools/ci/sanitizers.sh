#!/usr/bin/env bash
# CI stage: the tests built with AddressSanitizer and UndefinedBehaviorSanitizer
# (build-asan), the concurrency tests built with ThreadSanitizer (build-tsan),
# then every fuzz target built with clang (build-fuzz) and run for
# a short time on its seeds in fuzz/corpus/<target>/. Any sanitizer report,
# failing test or fuzz finding fails the stage. Prints the minutes each part
# takes.
#   QV_FUZZ_SECONDS  seconds per fuzz target (default 30; two run at a time)
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
fuzz_seconds=${QV_FUZZ_SECONDS:-30}

started=$SECONDS
part_started=$SECONDS
part_done() {
  local now=$SECONDS
  printf '== %s: %d min %02d s\n' "$1" $(((now - part_started) / 60)) $(((now - part_started) % 60))
  part_started=$now
}

# libclang-rt-14-dev: libFuzzer and clang's sanitizer runtimes; llvm-14: the
# symbolizer that names the source lines in clang's reports.
./tools/install-deps.sh clang-14 libclang-rt-14-dev llvm-14
part_done "packages"

# Reports go to files as well as making the process fail, so that a finding
# in a child program whose exit status a test does not look at still fails
# the stage. The exit status 86 is none the programs give themselves.
reports=$root/build-asan/sanitizer-reports
common_options="halt_on_error=1:exitcode=86:log_path=$reports/report"
# Whole stacks for allocations (the libraries outside keep no frame
# pointers), which the leak suppressions need to match.
export ASAN_OPTIONS="$common_options:detect_leaks=1:detect_stack_use_after_return=1:fast_unwind_on_malloc=0"
export UBSAN_OPTIONS="$common_options:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$root/tools/ci/leaks.supp:print_suppressions=0"

# Assertions on, light optimisation (a quicker build and run), line tables for
# the reports.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
  -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" -DQV_SANITIZE=ON -DQV_BUILD_BENCHMARKS=OFF
cmake --build build-asan -j2
part_done "sanitized build"

# Left out under the sanitizers, each for a reason of its own:
#  - SyscallCount.*: runs the scanner under ptrace to count its system calls;
#    the leak checker stops with a fatal error in a traced process (and the
#    runtime's own calls would change the counts).
#  - Checksum.NoMemoryForTheBufferGivesMinusTwo: leaves a child 1 MB of
#    address space (RLIMIT_AS); the sanitizer's allocator stops there with
#    its own out-of-memory report and then hangs.
#  - NoProgramFolder.*: runs the programs with an empty /proc, where the
#    sanitizer's runtime cannot read its own maps and ends the program first.
#  - The three InstalledCopy window cases: they preload a driver library
#    into the programs, and the sanitizer's runtime must come first.
#  - OpenAhead.AFolderNotOpenedAheadForWantOfDescriptorsIsOpenedAgain: takes
#    every free descriptor of the test process; the sanitizer's check of an
#    object's type then cannot make the pipe it reads memory through and
#    reports a fault that is not there.
# A test still running after 10 minutes has hung.
excluded='^(SyscallCount\..*|Checksum\.NoMemoryForTheBufferGivesMinusTwo|NoProgramFolder\..*'
excluded+='|InstalledCopy\.(ScannerSettingsSavedInTheWindow|CheckerSettingsAndExceptionListSavedInTheWindows|UpdaterWindowSaves).*'
excluded+='|OpenAhead\.AFolderNotOpenedAheadForWantOfDescriptorsIsOpenedAgain)$'
rm -rf "$reports" && mkdir -p "$reports"
status=0
ctest --test-dir build-asan -j2 --output-on-failure --timeout 600 -E "$excluded" || status=$?
if compgen -G "$reports/report.*" >/dev/null; then
  echo "Sanitizer reports:" >&2
  cat "$reports"/report.* >&2
  status=1
fi
part_done "sanitized tests"
[ "$status" -eq 0 ] || exit "$status"

# ThreadSanitizer over the code that runs threads: the walk and its listing
# ahead, the open-ahead stage, the start rule, and the race tests, in
# build-tsan; only those test programs (and the programs they run) are built.
# The tests that count threads count only the stage's own, by name, or
# compare counts taken in the same process, so the sanitizer's own thread
# changes nothing.
export TSAN_OPTIONS="halt_on_error=1:exitcode=86:second_deadlock_stack=1"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
  -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" -DQV_SANITIZE_THREAD=ON -DQV_BUILD_BENCHMARKS=OFF -DQV_BUILD_GUI=OFF \
  -DQV_TEST_DIRS="support;shared;scan;checker"
cmake --build build-tsan -j2 --target shared_tests race_tests scan_tests checker_tests
part_done "thread-sanitized build"
build-tsan/tests/shared_tests --gtest_filter='Walk*:Prefetch*:DiskWaits*'
build-tsan/tests/scan_tests --gtest_filter='OpenAhead*'
build-tsan/tests/checker_tests --gtest_filter='CheckerOpenAhead*'
build-tsan/tests/race_tests
part_done "thread-sanitized tests"

# The fuzz targets: clang, everything sanitized, no windows, tests or
# benchmarks.
CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQV_BUILD_FUZZERS=ON -DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCHMARKS=OFF -DQV_BUILD_GUI=OFF
cmake --build build-fuzz -j2
part_done "fuzz build"

# Each target on a fresh folder (where libFuzzer puts what it finds new)
# and the seeds; a crash, leak or failed check leaves the input in
# build-fuzz/findings/ and fails the stage.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
unset LSAN_OPTIONS
[ -x /usr/lib/llvm-14/bin/llvm-symbolizer ] && export ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-14/bin/llvm-symbolizer
rm -rf build-fuzz/findings build-fuzz/new-inputs
mkdir -p build-fuzz/findings
run_target() {
  local target=$1 name=${1#fuzz_}
  mkdir -p "build-fuzz/new-inputs/$name"
  if "build-fuzz/bin/$target" -max_total_time="$fuzz_seconds" -timeout=20 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="build-fuzz/findings/$name-" \
      "build-fuzz/new-inputs/$name" "fuzz/corpus/$name" >"build-fuzz/findings/$name.log" 2>&1; then
    echo "$name: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "build-fuzz/findings/$name.log" | grep -o '[0-9]*$') runs, no finding"
  else
    echo "$name: FINDING" >&2
    tail -n 60 "build-fuzz/findings/$name.log" >&2
    return 1
  fi
}
export -f run_target
export fuzz_seconds
targets=()
for program in build-fuzz/bin/fuzz_*; do
  name=${program##*/fuzz_}
  [ -d "fuzz/corpus/$name" ] || { echo "fuzz/corpus/$name is missing" >&2; exit 1; }
  targets+=("${program##*/}")
done
printf '%s\n' "${targets[@]}" | xargs -P2 -I{} bash -c 'run_target {}'
part_done "fuzzing (${#targets[@]} targets, ${fuzz_seconds} s each)"

printf '== sanitizers and fuzzing: %d min %02d s in all\n' $(((SECONDS - started) / 60)) $(((SECONDS - started) % 60))
