#!/bin/bash
# The memory the build scripts count on (scripts/jobs.sh), read from made-up /proc and control
# group files: the machine's available memory, or less where the process's control group, or a
# group above it, is held to a limit (the unified hierarchy and the older memory controller).
#   jobs_test.sh SCRIPTS/JOBS.SH
set -eu
# shellcheck source=scripts/jobs.sh
. "$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

GiB=1073741824
# 16 GiB available on the machine.
machine_kb=16777216

# put FILE TEXT: FILE below the case's directory, with its directories.
put() { mkdir -p "$(dirname "$case_dir/$1")"; printf '%s\n' "$2" >"$case_dir/$1"; }

# check NAME EXPECTED_KB [MEMINFO_TEXT]: the case's files as built by the lines before it.
check() {
  local name=$1 expected=$2 got
  [ -f "$case_dir/meminfo" ] || put meminfo "MemTotal: 33554432 kB
MemAvailable: $machine_kb kB"
  got=$(kq_available_kb "$case_dir/meminfo" "$case_dir/self-cgroup" "$case_dir/fs")
  if [ "$got" != "$expected" ]; then
    echo "FAILED: $name: $got kB, not $expected kB"
    failures=$((failures + 1))
  fi
}

new_case() { case_dir="$work/$1"; mkdir -p "$case_dir/fs"; }

new_case no-cgroup-file
check "no /proc/self/cgroup: the machine's memory" "$machine_kb"

new_case v2-limit
put self-cgroup "0::/runner/job"
put fs/runner/job/memory.max $((4 * GiB))
put fs/runner/job/memory.current $((1 * GiB))
check "unified: the group's limit less its use" $((3 * GiB / 1024))

new_case v2-no-limit
put self-cgroup "0::/runner/job"
put fs/runner/job/memory.max max
put fs/runner/job/memory.current $((1 * GiB))
check "unified: max is no limit" "$machine_kb"

new_case v2-parent-limit
put self-cgroup "0::/runner/job/step"
put fs/runner/job/step/memory.max max
put fs/runner/job/step/memory.current $((1 * GiB))
put fs/runner/memory.max $((8 * GiB))
put fs/runner/memory.current $((6 * GiB))
check "unified: a group above holds the tightest limit" $((2 * GiB / 1024))

new_case v2-namespace-root
put self-cgroup "0::/"
put fs/memory.max $((8 * GiB))
put fs/memory.current $((2 * GiB))
check "unified, in a cgroup namespace: the mount's own limit" $((6 * GiB / 1024))

new_case v2-loose-limit
put self-cgroup "0::/job"
put fs/job/memory.max $((64 * GiB))
put fs/job/memory.current $((1 * GiB))
check "unified: a limit above the machine's memory changes nothing" "$machine_kb"

new_case v2-over-limit
put self-cgroup "0::/job"
put fs/job/memory.max $((4 * GiB))
put fs/job/memory.current $((5 * GiB))
check "unified: a group over its limit has nothing left" 0

new_case v1-limit-in-container
put self-cgroup "12:pids:/docker/abc
4:memory:/docker/abc
0::/"
put fs/memory/memory.limit_in_bytes $((8 * GiB))
put fs/memory/memory.usage_in_bytes $((3 * GiB))
check "memory controller: the container's group, mounted as the root" $((5 * GiB / 1024))

new_case v1-joined-controllers
put self-cgroup "3:cpu,memory:/ci"
put fs/memory/ci/memory.limit_in_bytes $((2 * GiB))
put fs/memory/ci/memory.usage_in_bytes 0
check "memory controller mounted with another" $((2 * GiB / 1024))

new_case v1-no-limit
put self-cgroup "4:memory:/user.slice"
put fs/memory/user.slice/memory.limit_in_bytes 9223372036854771712
put fs/memory/user.slice/memory.usage_in_bytes $((20 * GiB))
check "memory controller: the unlimited value is no limit" "$machine_kb"

new_case v1-other-controllers-only
put self-cgroup "5:cpu:/limited"
put fs/memory/limited/memory.limit_in_bytes $GiB
check "no memory controller: other groups' files are not read" "$machine_kb"

new_case no-meminfo
put meminfo "MemTotal: 33554432 kB"
put self-cgroup "0::/job"
put fs/job/memory.max $((4 * GiB))
check "no MemAvailable: nothing is known" ""

# The job count from what is left: a group over its limit still builds with one job.
new_case jobs
if [ "$(KQ_JOBS=5 kq_compile_jobs)" != 5 ]; then
  echo "FAILED: KQ_JOBS sets the number"
  failures=$((failures + 1))
fi
jobs=$(kq_compile_jobs)
case "$jobs" in
  '' | *[!0-9]* | 0) echo "FAILED: kq_compile_jobs gave '$jobs'"; failures=$((failures + 1)) ;;
esac

[ "$failures" -eq 0 ] || exit 1
echo "ok"
