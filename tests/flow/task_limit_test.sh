#!/bin/sh
# The built bootstrap under a limit of tasks (a pids cgroup), from one task up to enough for a
# run to succeed: at every limit a first install and then a warm start either succeed or end
# with exit status 1 and one line "bootstrap_refused: ..." (or, when not even the worker threads
# can be started, the entry's "Failed building the Runtime: ..." and 101); never an abort or a
# signal. After each, a run without the limit succeeds, and the uninstaller removes the
# installation.
#   task_limit_test.sh BUILD_DIR
# Exit status 77 (skipped) where no pids cgroup can be made.
set -eu
build=$(cd "$1" && pwd)
# The tree's programs and end_launchers, as the demo names them; the clean-up is this test's.
. "$(dirname "$0")/../demo/demo_setup.sh"
work=$(mktemp -d)
group=

cleanup() {
  end_launchers
  if [ -n "$group" ] && [ -d "$group" ]; then
    for pid in $(cat "$group/cgroup.procs" 2>/dev/null); do kill -9 "$pid" 2>/dev/null || true; done
    i=0
    until rmdir "$group" 2>/dev/null; do i=$((i + 1)); [ $i -lt 100 ] || break; sleep 0.1; done
  fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAILED: $*"; exit 1; }

# A pids cgroup of this test's own, under a fresh name (process ids repeat from one PID namespace
# to the next, and a run that was killed leaves its group): cgroup v1's pids hierarchy, or v2 with
# the pids controller.
if [ -f /sys/fs/cgroup/pids/cgroup.procs ]; then
  group=$(mktemp -d /sys/fs/cgroup/pids/kq-task-limit-XXXXXX 2>/dev/null) ||
    { group=; echo "no pids cgroup here"; exit 77; }
elif grep -qw pids /sys/fs/cgroup/cgroup.controllers 2>/dev/null; then
  echo +pids >/sys/fs/cgroup/cgroup.subtree_control 2>/dev/null || true
  group=$(mktemp -d /sys/fs/cgroup/kq-task-limit-XXXXXX 2>/dev/null) ||
    { group=; echo "no pids cgroup here"; exit 77; }
  [ -f "$group/pids.max" ] || { echo "no pids controller here"; exit 77; }
else
  echo "no pids cgroup here"
  exit 77
fi

# Every launcher resolves its activation, as a release's own launcher does, so that the
# uninstaller finds none pending.
mkdir "$work/drive"
cp "$deployment/channel.json" "$work/drive/channel.json"
cp "$deployment/repository/1.root.json" "$work/drive/root.json"
echo "$build/tools/update-helper/velquor-update-helper.exe" >"$work/drive/launcher-resolve"
export VELQUOR_RELEASE_DRIVE="$work/drive"
bootstrap="$work/root/velquor-bootstrap.exe"

# Waits until every task of the group has ended: the launchers and their keepers of the last
# run included.
await_empty_group() {
  i=0
  until [ -z "$(cat "$group/cgroup.procs")" ]; do
    i=$((i + 1)); [ $i -lt 600 ] || fail "tasks left in the group: $(cat "$group/cgroup.procs")"
    sleep 0.1
  done
}

# The tasks charged to the group while none of its processes runs: the ended ones that nobody
# has reaped yet. Where the first process of this PID namespace reaps nothing (a container's entry
# point that only waits for its own child), every keeper whose bootstrap ended before it stays a
# zombie, and the group goes on charging it; an absolute limit would then leave ever fewer tasks to
# each run. Each limit therefore counts above what the group holds when the run starts.
held_charges() { cat "$group/pids.current"; }
noted_charges=0

# One run of the bootstrap inside the group at the limit $1 (or "max") above what the group holds;
# its status in $status, its standard error in $work/err. The leak checker is off there: at the
# process's end it needs a thread of its own, which the limit may refuse, and that is no fault of
# the program.
limited_run() {
  : >"$work/drive/launchers"
  if [ "$1" = max ]; then
    echo max >"$group/pids.max"
  else
    held=$(held_charges)
    if [ "$held" -gt 0 ] && [ $noted_charges -eq 0 ]; then
      noted_charges=1
      echo "the empty group still holds $held tasks that nobody reaped: limits count above them"
    fi
    echo $((held + $1)) >"$group/pids.max"
  fi
  set +e
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
    sh -c 'echo $$ >"$1/cgroup.procs" && exec "$2" </dev/null' limited "$group" "$bootstrap" \
    >/dev/null 2>"$work/err"
  status=$?
  set -e
  # A run that succeeded without the limit has its launcher resolve the activation first.
  if [ "$1" = max ] && [ "$status" -eq 0 ]; then
    pid=$(tail -n 1 "$work/drive/launchers" | cut -d' ' -f1)
    i=0
    until grep -q '^resolved' "$work/drive/resolved-$pid" 2>/dev/null; do
      i=$((i + 1)); [ $i -lt 600 ] || fail "no resolution: $(cat "$work/drive/resolved-$pid")"
      sleep 0.1
    done
  fi
  end_launchers
  await_empty_group
  echo max >"$group/pids.max"
}

# The outcome of a run at a limit: success, or its one refusal line.
check_limited() {
  what=$1
  case $status in
    0) return 0 ;;
    1) prefix="bootstrap_refused: " ;;
    101) prefix="Failed building the Runtime: " ;;
    *) fail "$what: status $status: $(head -c 2000 "$work/err")" ;;
  esac
  [ "$(wc -l <"$work/err")" -eq 1 ] || fail "$what: not one line: $(head -c 2000 "$work/err")"
  case $(cat "$work/err") in
    "$prefix"?*) echo "$what: $(cat "$work/err")" ;;
    *) fail "$what: $(cat "$work/err")" ;;
  esac
  return 1
}

# A run without the limit, which must succeed.
recovering_run() {
  limited_run max
  [ "$status" -eq 0 ] || fail "$1: the run without the limit: status $status: $(cat "$work/err")"
}

limit=1
while :; do
  [ $limit -le 400 ] || fail "no run succeeded below 400 tasks"
  rm -rf "$work/root"
  "$deploy" assemble "$deployment" --bootstrap "$build/apps/velquor-bootstrap/velquor-bootstrap" \
    "$work/root" >/dev/null
  first=0 warm=0
  limited_run $limit
  check_limited "first install at $limit tasks" && first=1
  recovering_run "after the first install at $limit tasks"
  limited_run $limit
  check_limited "warm start at $limit tasks" && warm=1
  recovering_run "after the warm start at $limit tasks"
  set +e
  "$work/root/uninstall.exe" --uninstall </dev/null >"$work/out" 2>&1
  status=$?
  set -e
  [ "$status" -eq 0 ] || fail "uninstall after $limit tasks: $(cat "$work/out")"
  [ ! -e "$work/root/state" ] || fail "uninstall after $limit tasks left state/"
  [ $first -eq 0 ] || [ $warm -eq 0 ] || break
  limit=$((limit + 1))
done
echo "task limit: ok (runs succeed from $limit tasks)"
