#!/usr/bin/env bash
# Installs what the build and the tests need (scripts/setup.sh, which changes nothing when all of
# it is there), builds the tree under AddressSanitizer and UndefinedBehaviorSanitizer and runs
# every test, then the kill campaigns in the optimised tree, then builds the fuzz targets with
# clang-19 and runs each for a bounded time. A stage whose tests fail does not stop the later
# ones; the script ends with status 1 and names every stage that failed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
. scripts/jobs.sh
jobs=$(kq_compile_jobs)
test_jobs=${CTEST_PARALLEL_LEVEL:-$(nproc)}

# The uninstaller and a fall-back to the previous release refuse while a client of the product
# runs anywhere on the machine, and some tests look for exactly that. In a private PID namespace
# the tests see only their own processes, so another checkout's launcher cannot fail them. A
# shell waits there as the namespace's first process, so that orphans of killed process trees
# are reaped.
private_pids=()
if unshare --fork --pid --mount-proc true 2>/dev/null; then
  private_pids=(unshare --fork --pid --mount-proc)
elif unshare --user --map-current-user --fork --pid --mount-proc true 2>/dev/null; then
  private_pids=(unshare --user --map-current-user --fork --pid --mount-proc)
else
  echo "test.sh: no private PID namespace here (needs root or unprivileged user namespaces);" \
    "the tests that look for running clients see every process of the machine" >&2
fi
run_tests() {
  if [ ${#private_pids[@]} -gt 0 ]; then
    "${private_pids[@]}" bash -c '"$@" & wait $!' run-tests "$@"
  else
    "$@"
  fi
}
# Runs the tests of one stage (named by $1); a failure is remembered for the end.
failed_stages=()
run_stage() {
  local stage=$1
  shift
  run_tests "$@" || failed_stages+=("$stage")
}

# The sanitizer tree builds what the tests run: the benchmarks (and their Protocol Buffers peer)
# are built in the optimised tree only.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKQ_SANITIZE=ON \
  -DKQ_BENCHMARKS=OFF >/dev/null
cmake --build build-asan -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
run_stage "the sanitizer tests" ctest --test-dir build-asan --output-on-failure -j "$test_jobs" --timeout 300

# The optimised build a user makes must build too (optimisers warn about other things), and
# the kill campaigns must hold there as well: its runs pass their cut points far faster.
bash scripts/build.sh >/dev/null
run_stage "the kill campaigns" ctest --test-dir build --output-on-failure -R 'KillCampaign\.' --timeout 300

if [ "${KQ_SKIP_FUZZ:-0}" != 1 ]; then
  cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKQ_FUZZ=ON \
    -DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19 >/dev/null
  cmake --build build-fuzz -j "$jobs"
  run_stage "the fuzz targets" ctest --test-dir build-fuzz --output-on-failure -j "$test_jobs" --timeout 300
fi

if [ ${#failed_stages[@]} -gt 0 ]; then
  failed=$(printf '%s, ' "${failed_stages[@]}")
  echo "test.sh: failed: ${failed%, }" >&2
  exit 1
fi
