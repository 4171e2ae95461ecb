#!/bin/sh
# Runs one libFuzzer target for a bounded time: the committed seed corpus and the seeds the
# build generated (each if any) first, new inputs go to a scratch corpus in the build tree. Long
# inputs are tried from the start (-len_control=0), not only after the short ones are worn out.
set -eu
fuzzer=$1 work=$2
shift 2
# Keep the seed directories that exist.
for seeds in "$@"; do
  shift
  if [ -d "$seeds" ]; then set -- "$@" "$seeds"; fi
done
mkdir -p "$work"
set -- "$work" "$@"
exec "$fuzzer" -len_control=0 -max_total_time="${KQ_FUZZ_SECONDS:-20}" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 "$@"
