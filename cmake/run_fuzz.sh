#!/bin/sh
# Runs one libFuzzer target for a bounded time: the committed seed corpus and the seeds the
# build generated (each if any) first, new inputs go to a scratch corpus in the build tree. Long
# inputs are tried from the start (-len_control=0), not only after the short ones are worn out.
#
# A target must remove every scratch file it makes by the time it exits. It runs with an empty
# TMPDIR of its own and, where a mount namespace may be made, an empty /dev/shm of its own, and
# the run fails when either still holds anything once the target has ended.
set -eu
fuzzer=$1 work=$2
shift 2
# Keep the seed directories that exist.
for seeds in "$@"; do
  shift
  if [ -d "$seeds" ]; then set -- "$@" "$seeds"; fi
done
mkdir -p "$work"
scratch=$work.tmp
rm -rf "$scratch"
mkdir "$scratch"
set -- "$fuzzer" -len_control=0 -max_total_time="${KQ_FUZZ_SECONDS:-20}" -rss_limit_mb=2048 \
  -timeout=10 -print_final_stats=1 "$work" "$@"

# Runs the target with TMPDIR=$1 (and, when $2 is "own", on a fresh /dev/shm if one can be
# mounted), then names what it left in them.
run_and_check='
  tmp=$1 shm=$2
  shift 2
  if [ "$shm" = own ] && ! mount -t tmpfs -o mode=1777 fuzz-shm /dev/shm 2>/dev/null; then
    shm=shared
  fi
  status=0
  TMPDIR=$tmp "$@" || status=$?
  left=$(ls -A "$tmp")
  if [ "$shm" = own ]; then left="$left$(ls -A /dev/shm)"; fi
  if [ -n "$left" ]; then
    echo "run_fuzz.sh: the target left files behind in its temporary directories:" >&2
    ls -A "$tmp" >&2
    if [ "$shm" = own ]; then ls -A /dev/shm >&2; fi
    [ "$status" -ne 0 ] || status=1
  fi
  exit "$status"
'

# A /dev/shm of its own needs a mount namespace (root, or an unprivileged user namespace), and
# must not hide the target or its corpus.
shm=own
[ -d /dev/shm ] || shm=shared
for dir in "$(cd "$(dirname "$fuzzer")" && pwd)" "$(cd "$work" && pwd)"; do
  case "$dir/" in /dev/shm/*) shm=shared ;; esac
done
if [ "$shm" = own ] && unshare --mount true 2>/dev/null; then
  exec unshare --mount sh -c "$run_and_check" run-fuzz "$scratch" own "$@"
elif [ "$shm" = own ] && unshare --user --map-root-user --mount true 2>/dev/null; then
  exec unshare --user --map-root-user --mount sh -c "$run_and_check" run-fuzz "$scratch" own "$@"
fi
exec sh -c "$run_and_check" run-fuzz "$scratch" shared "$@"
