#!/bin/sh
# The built bootstrap as separate processes on a root made from the build's development seed:
# launchers that end early or answer wrongly give their failure lines, and while one bootstrap
# waits for a silent launcher, a second one on the same root fails at once and changes nothing.
# The waiting bootstrap's keeper, stopped then, cannot answer the release at the end of the
# wait: the run fails, and neither the launcher nor the keeper outlives it.
#   bootstrap_processes_test.sh BUILD_DIR
set -eu
build=$(cd "$1" && pwd)
deployment="$build/deployment"
work=$(mktemp -d)
first=
cleanup() {
  [ -z "$first" ] || kill -9 "$first" 2>/dev/null || true
  if [ -f "$work/drive/launchers" ]; then
    while read -r pid _; do kill -9 "$pid" 2>/dev/null || true; done <"$work/drive/launchers"
  fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAILED: $*"; exit 1; }
# Whether process $1 has ended (a zombie that nobody reaped has, too).
ended() {
  state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1)
  [ -z "$state" ] || [ "$state" = Z ]
}

"$build/tools/deploy/velquor-deploy" assemble "$deployment" \
  --bootstrap "$build/apps/velquor-bootstrap/velquor-bootstrap" "$work/root" >/dev/null
mkdir "$work/drive"
export VELQUOR_RELEASE_DRIVE="$work/drive"
bootstrap="$work/root/velquor-bootstrap.exe"

# Each failed start leaves its transition recorded by a process that has ended, so the next
# run may go on.
for case in "exit-early:launcher exited before readiness; use startup recovery" \
            "bad-attempt:readiness IPC identity" "long:readiness IPC bound"; do
  mode=${case%%:*} text=${case#*:}
  echo "$mode" >"$work/drive/launcher-mode"
  set +e
  "$bootstrap" </dev/null 2>"$work/err"
  status=$?
  set -e
  [ "$status" -eq 1 ] || fail "$mode: status $status"
  [ "$(cat "$work/err")" = "bootstrap_refused: $text" ] || fail "$mode: $(cat "$work/err")"
done

# A bootstrap waiting for a silent launcher owns the installation.
echo silent >"$work/drive/launcher-mode"
"$bootstrap" </dev/null 2>"$work/first.err" &
first=$!
# It starts it once it has admitted the release's whole content chain again: allow a minute.
i=0
until [ -s "$work/drive/launchers" ] && [ "$(wc -l <"$work/drive/launchers")" -ge 4 ]; do
  i=$((i + 1)); [ $i -lt 600 ] || fail "the silent launcher never started"; sleep 0.1
done
cp "$work/root/state/install.bin" "$work/before.bin"
set +e
started=$(date +%s)
"$bootstrap" </dev/null 2>"$work/second.err"
status=$?
set -e
[ "$status" -eq 1 ] || fail "second bootstrap: status $status"
[ "$(cat "$work/second.err")" = "bootstrap_refused: bootstrap or uninstall already owns this installation" ] ||
  fail "second bootstrap: $(cat "$work/second.err")"
[ $(( $(date +%s) - started )) -le 2 ] || fail "the second bootstrap waited"
cmp -s "$work/before.bin" "$work/root/state/install.bin" || fail "the second bootstrap changed the state"

# The launcher's parent is its keeper. Stopped, it reads the release word only after the first
# bootstrap gave up on its answer (30 s of readiness wait, then 2 s for the answer).
launcher=$(tail -n 1 "$work/drive/launchers" | cut -d' ' -f1)
keeper=$(sed 's/.*) //' "/proc/$launcher/stat" | cut -d' ' -f2)
kill -STOP "$keeper"
set +e
wait "$first"
status=$?
set -e
first=
[ "$status" -eq 1 ] || fail "stopped keeper: status $status"
[ "$(cat "$work/first.err")" = "bootstrap_refused: process custody unknown" ] ||
  fail "stopped keeper: $(cat "$work/first.err")"
ended "$launcher" || fail "the launcher outlived the run that failed to release it"
kill -CONT "$keeper"
i=0
until ended "$keeper"; do
  i=$((i + 1)); [ $i -lt 100 ] || fail "the keeper stayed once it ran again"; sleep 0.1
done
echo "bootstrap processes: ok"
