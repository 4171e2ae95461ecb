#!/bin/sh
# Runs one libFuzzer target for a bounded time: the committed seed corpus (if any) first,
# new inputs go to a scratch corpus in the build tree. Long inputs are tried from the start
# (-len_control=0), not only after the short ones are worn out.
set -eu
fuzzer=$1 work=$2 seeds=$3
mkdir -p "$work"
set -- "$work"
[ -d "$seeds" ] && set -- "$work" "$seeds"
exec "$fuzzer" -len_control=0 -max_total_time="${KQ_FUZZ_SECONDS:-20}" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 "$@"
