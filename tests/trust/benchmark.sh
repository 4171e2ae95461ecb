#!/usr/bin/env bash
# Times full trust attempts over generated repositories with 1, 20 and 50 root rotations, each
# beside its floor measured in the same run, then tuf-js refreshing the 20-rotation repository.
#   tests/trust/benchmark.sh [build_dir]     (default build, the optimised tree of scripts/build.sh)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j 4 --target kq_release_trust_trust_attempt_benchmark >/dev/null
echo "== ours: trust attempts from root 1 (seed repository), beside their floors"
KQ_SOURCE_DIR="$PWD" "$build/kq/release/trust/trust_attempt_benchmark" --benchmark_min_time=3
repo=$(mktemp -d)
trap 'rm -rf "$repo"' EXIT
node tools/fixtures/make_repository.js rotations-20 "$repo"
echo "== tuf-js 5.0.1: refresh from root 1 over 21 roots"
node tests/trust/tufjs_refresh_benchmark.js "$repo" 50
