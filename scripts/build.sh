#!/usr/bin/env bash
# Configures and builds the release tree in build/, with as many jobs as cores and memory allow.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/jobs.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(kq_compile_jobs)"
