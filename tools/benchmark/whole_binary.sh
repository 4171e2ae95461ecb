#!/bin/sh
# Whole-binary benchmarks of the bootstrap, run from outside on an optimised build tree, each
# figure printed beside a floor of standard commands measured in the same round. Never run by
# CI or ctest: they write several GiB under a temporary directory and take minutes.
#   sh tools/benchmark/whole_binary.sh first-install|warm-start [BUILD_DIR] [ROUNDS]
#   (BUILD_DIR defaults to build, ROUNDS to 3; first_install.sh and warm_start.sh call this.)
#
# The fixture is made once, with the demo's steps (tests/demo/demo_setup.sh, which both source)
# on the build's own development deployment: a realm server on 127.0.0.1 and the development
# releases made for its port, release 1 filled with incompressible program libraries
# (lib0000.dll ...) to 2,048 files and 1 GiB in all beside its real content pack and stand-in
# launcher, packaged, published and laid out as the seed with the kit, and an installation root
# laid out from that seed as the kit's assemble lays one out.
#
# first-install: a fresh installation root from the seed (assembled and synced, untimed), then
# the bootstrap's first run timed until it exits with its launcher ready. The floor is what any
# first install of those bytes must at least do, one step after another:
#   - cp -r of the release directory and sync (the extracted tree written and made durable);
#   - openssl dgst -sha256 of the package three times: the frame read, the package's hash again
#     right before extraction, and the extraction's entry hashes as it copies;
#   - openssl dgst -sha256 of every file of the tree four times: the inventory at the end of the
#     extraction, the inventory before the stage is moved under releases/, the inventory after
#     the move, and the selected release's re-verification before the launcher starts;
#   - the content closure: openssl dgst -sha256 of every content file once per public-package
#     check, which follows each of those four inventories (four times).
#   Each of those reads is one the admission and the launch must make; where the program now
#   reuses a digest of an unchanged file, the floor still counts the read.
# warm-start: the bootstrap run on the installed root until it exits with its launcher ready.
#   The floor is hashing every file of the installed release once, on every core
#   (xargs -P$(nproc) over openssl dgst -sha256). Once, untimed, strace -c -f counts the
#   openat and readlink calls of one warm start (when strace is installed).
#
# After each run of the bootstrap the launcher's resolution is awaited and the launcher ended, as
# the demo does. Per round: figure, floor, ratio and the load from uptime; then the medians. The
# realm server and the launchers listen on loopback only and end by themselves (their lifetimes
# are bounded); whatever is left is ended, and the directory removed, on exit.
set -eu
mode=${1:-}
case "$mode" in
  first-install | warm-start) ;;
  *) echo "usage: whole_binary.sh first-install|warm-start [BUILD_DIR] [ROUNDS]" >&2; exit 2 ;;
esac
build=$(cd "${2:-build}" && pwd)
rounds=${3:-3}
. "$(dirname "$0")/../../tests/demo/demo_setup.sh"
. "$(dirname "$0")/large_release.sh"
for program in "$bootstrap" "$deploy" "$helper" "$realm" "$dev_release" "$launcher" "$package"; do
  [ -x "$program" ] || { echo "$mode: $program is not built"; exit 1; }
done
grep -q '^CMAKE_BUILD_TYPE:STRING=Release' "$build/CMakeCache.txt" 2>/dev/null ||
  echo "$mode: warning: $build is not an optimised (Release) tree"

files=2048
total_bytes=$((1 << 30))

start_work
trap 'exit 130' INT TERM

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }
load() { uptime | sed 's/.*load average: *//'; }
median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# One run of the bootstrap on ROOT to its launcher's confirmed readiness; prints its seconds.
run_bootstrap() {
  started=$(now)
  "$1/velquor-bootstrap.exe" </dev/null >"$work/out" 2>&1 || { echo "bootstrap failed" >&2; cat "$work/out" >&2; return 1; }
  ended=$(now)
  await_resolution 60 || { echo "no resolution" >&2; cat "$work/drive/resolved-$pid" >&2 2>/dev/null; return 1; }
  end_launchers
  elapsed "$started" "$ended"
}

# Lifetimes: long enough for the whole run, so that nothing outlives it by much.
lifetime=$((600 + rounds * 300))

step "realm server on loopback"
start_realm "$lifetime"
passed "$(cut -d' ' -f2 "$work/realm.log")"

step "release 1 filled to $files files, $total_bytes bytes"
release="$work/development/release-1"
filled=$(fill_release "$release" $files $total_bytes) || { echo "$filled"; failed; }
passed "$filled"

# Packaged with the same description as the development package of release 1.
step "package, publication and seed"
describe_release "$work/development" "$deployment/repository/1.root.json" "$work/description.json"
"$package" "$release" "$work/description.json" "$work/client-1.vqa" >"$work/out" 2>&1 || failed "$work/out"
"$deploy" publish "$work/deployment" --package "$work/client-1.vqa" --expires-days 2 >"$work/out" 2>&1 ||
  failed "$work/out"
"$deploy" seed "$work/deployment" --package "$work/client-1.vqa" >"$work/out" 2>&1 || failed "$work/out"
rm -f "$work/client-1.vqa" "$work/development/client-1.vqa" "$work/development/client-2.vqa"
passed "$(du -sh "$work/deployment/seed" | cut -f1) seed"

make_drive
echo "$lifetime" >"$work/drive/launcher-lifetime"

# The installation root laid out as `velquor-deploy assemble` lays it out: the seed, and the
# bootstrap as both programs. The kit itself would refuse the build's bootstrap here, which
# carries the inventory of the build's own seed, not of this fixture's: such a root runs, but its
# uninstaller would refuse it, and the benchmark never uninstalls.
assemble() {
  rm -rf "$work/root"
  mkdir "$work/root"
  cp -r "$work/deployment/seed" "$work/root/seed"
  for name in velquor-bootstrap.exe uninstall.exe; do
    cp "$bootstrap" "$work/root/$name"
    chmod 755 "$work/root/$name"
  done
  sync
}

# Serial hashing of every file under a directory (xargs runs one openssl after another).
hash_tree() { find "$1" -type f -print0 | xargs -0 openssl dgst -sha256 >/dev/null; }

floor_first_install() {
  rm -rf "$work/floor"
  sync
  started=$(now)
  cp -r "$release" "$work/floor"
  sync
  for _ in 1 2 3; do openssl dgst -sha256 "$work/root/seed/client.vqa" >/dev/null; done
  for _ in 1 2 3 4; do hash_tree "$work/floor"; done
  for _ in 1 2 3 4; do hash_tree "$work/floor/content"; done
  ended=$(now)
  rm -rf "$work/floor"
  elapsed "$started" "$ended"
}

floor_warm_start() {
  started=$(now)
  find "$work/root/releases" -type f -print0 | xargs -0 -n 8 -P "$(nproc)" openssl dgst -sha256 >/dev/null
  ended=$(now)
  elapsed "$started" "$ended"
}

if [ "$mode" = warm-start ]; then
  step "installation root and its first run"
  assemble
  run_bootstrap "$work/root" >/dev/null || failed
  passed "$(find "$work/root/releases" -type f | wc -l) installed release files"
  if command -v strace >/dev/null 2>&1; then
    # strace follows the launcher too, so it ends only once the launcher has been ended.
    strace -c -f -e trace=openat,readlink,readlinkat -o "$work/strace" "$work/root/velquor-bootstrap.exe" </dev/null \
      >"$work/out" 2>&1 &
    strace_pid=$!
    i=0
    until [ -s "$work/drive/launchers" ]; do
      i=$((i + 1)); [ $i -lt 600 ] || failed "$work/out"; sleep 0.1
    done
    await_resolution 60 || failed
    end_launchers
    wait "$strace_pid" || failed "$work/out"
    echo "strace -c -f of one warm start (the bootstrap's threads, the launcher and the helper it runs):"
    grep -E ' (openat|readlink|readlinkat|total)$' "$work/strace" | awk '{ printf "  %-10s %s calls\n", $NF, $4 }'
  else
    echo "strace is not installed: no system call counts"
  fi
else
  echo "each round: a fresh installation root assembled from the seed and synced (untimed)"
fi

echo "round  figure_s  floor_s  ratio  load"
: >"$work/figures"
: >"$work/floors"
: >"$work/ratios"
round=1
while [ $round -le "$rounds" ]; do
  if [ "$mode" = first-install ]; then
    assemble
    floor=$(floor_first_install)
    figure=$(run_bootstrap "$work/root") || failed
  else
    floor=$(floor_warm_start)
    figure=$(run_bootstrap "$work/root") || failed
  fi
  ratio=$(awk -v f="$figure" -v b="$floor" 'BEGIN { printf "%.2f", f / b }')
  printf '%5d  %8s  %7s  %5s  %s\n' "$round" "$figure" "$floor" "$ratio" "$(load)"
  echo "$figure" >>"$work/figures"
  echo "$floor" >>"$work/floors"
  echo "$ratio" >>"$work/ratios"
  round=$((round + 1))
done
echo "$mode median: figure $(median <"$work/figures") s, floor $(median <"$work/floors") s, ratio $(median <"$work/ratios")"
