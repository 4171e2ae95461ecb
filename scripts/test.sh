#!/usr/bin/env bash
# Builds the tree under AddressSanitizer and UndefinedBehaviorSanitizer and runs every test,
# then builds the fuzz targets with clang-19 and runs each for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/jobs.sh
jobs=$(kq_compile_jobs)
test_jobs=$(nproc)

# The uninstaller and the launch refuse while a client of the product runs anywhere on the
# machine, and some tests look for exactly that. In a private PID namespace the tests see only
# their own processes, so another checkout's launcher cannot fail them. A shell waits there as
# the namespace's first process, so that orphans of killed process trees are reaped.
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

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKQ_SANITIZE=ON >/dev/null
cmake --build build-asan -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
run_tests ctest --test-dir build-asan --output-on-failure -j "$test_jobs" --timeout 300

# The optimised build a user makes must build too (optimisers warn about other things), and
# the kill campaigns must hold there as well: its runs pass their cut points far faster.
bash scripts/build.sh >/dev/null
run_tests ctest --test-dir build --output-on-failure -R 'KillCampaign\.' --timeout 300

if [ "${KQ_SKIP_FUZZ:-0}" != 1 ]; then
  cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKQ_FUZZ=ON \
    -DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19 >/dev/null
  cmake --build build-fuzz -j "$jobs"
  run_tests ctest --test-dir build-fuzz --output-on-failure -j "$test_jobs" --timeout 300
fi
