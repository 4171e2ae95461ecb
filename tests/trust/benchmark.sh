#!/usr/bin/env bash
# Times a full trust attempt over a generated repository with 20 root rotations, beside tuf-js
# refreshing the same repository.
#   tests/trust/benchmark.sh [build_dir]     (default build-trust-rel, a Release build)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build-trust-rel}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target kq_release_trust_trust_attempt_benchmark >/dev/null
repo=$(mktemp -d)
trap 'rm -rf "$repo"' EXIT
node tools/fixtures/make_repository.js rotations-20 "$repo"
echo "== ours: trust attempt from root 1 over 21 roots (seed repository)"
KQ_TRUST_BENCH_REPO="$repo" "$build/kq/release/trust/trust_attempt_benchmark" --benchmark_min_time=2
echo "== tuf-js 5.0.1: refresh from root 1 over the same files"
node tests/trust/tufjs_refresh_benchmark.js "$repo" 50
