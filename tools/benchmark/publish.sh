#!/bin/sh
# publish of a 1 GiB, 2,048-file release, the kit's whole command timed from outside for each
# build tree given, beside one sha256sum of the package measured in the same round. Never run by
# CI or ctest: it writes several GiB under a temporary directory.
#   sh tools/benchmark/publish.sh [BUILD_DIR ...] [--rounds N]
#   (BUILD_DIR defaults to build, ROUNDS to 3.)
#
# The release is the one of the whole-binary benchmarks (whole_binary.sh): the first tree's
# development release 1, its real content pack and stand-in launcher, filled with incompressible
# program libraries (lib0000.dll ...) to 2,048 files and 1 GiB in all, and packaged with the
# first tree's velquor-package for that tree's development deployment. Each tree's velquor-deploy
# then publishes that package into a copy of the deployment of its own, each round. The floor is
# one sha256sum of the package; beside it, one openssl dgst -sha256 of it, which hashes with the
# processor's SHA instructions as the kit does. Per round and tree: seconds, the floors' seconds,
# the ratios to each, the largest resident set (/usr/bin/time, MB) and the most the run's own
# $TMPDIR held while it ran (du, sampled every 50 ms, MB) and the load from uptime as the run
# ended; then the medians.
set -eu
rounds=3
trees=
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) rounds=$2; shift 2 ;;
    *) trees="$trees $(cd "$1" && pwd)"; shift ;;
  esac
done
[ -n "$trees" ] || trees=$(cd build && pwd)
# shellcheck disable=SC2086
set -- $trees
first=$1
for tree in "$@"; do
  [ -x "$tree/tools/deploy/velquor-deploy" ] || { echo "publish: $tree/tools/deploy/velquor-deploy is not built"; exit 1; }
  grep -q '^CMAKE_BUILD_TYPE:STRING=Release' "$tree/CMakeCache.txt" 2>/dev/null ||
    echo "publish: warning: $tree is not an optimised (Release) tree"
done

. "$(dirname "$0")/large_release.sh"
work=$(mktemp -d)
sampler=
cleanup() {
  [ -z "$sampler" ] || kill "$sampler" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }
load() { uptime | sed 's/.*load average: *//'; }
median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

deployment="$first/deployment"
printf 'release 1 filled to 2048 files, 1 GiB ... '
"$first/tools/deploy/velquor-dev-release" "$work/development" "$deployment/repository/1.root.json" \
  "$first/tools/launcher/velquor-launcher.exe" 47000 >"$work/out" 2>&1 || { cat "$work/out"; exit 1; }
release="$work/development/release-1"
fill_release "$release" 2048 $((1 << 30)) >"$work/out" || { cat "$work/out"; exit 1; }
describe_release "$work/development" "$deployment/repository/1.root.json" "$work/description.json"
package="$work/client-1.vqa"
"$first/tools/package/velquor-package" "$release" "$work/description.json" "$package" >"$work/out" 2>&1 ||
  { cat "$work/out"; exit 1; }
rm -rf "$work/development"
echo "ok (a package of $(stat -c %s "$package") bytes)"

# The most a directory holds while a command runs, in MB, sampled every 50 ms.
peak_of() {
  echo 0 >"$work/peak"
  (
    peak=0
    while :; do
      held=$(du -sk "$1" 2>/dev/null | cut -f1)
      [ "${held:-0}" -le "$peak" ] || { peak=$held; echo "$peak" >"$work/peak"; }
      sleep 0.05
    done
  ) &
  sampler=$!
}

echo "round  tree  figure_s  floor_s  ratio  openssl_s  ratio  max_rss_MB  tmpdir_MB  load"
: >"$work/rows"
round=1
while [ "$round" -le "$rounds" ]; do
  started=$(now)
  sha256sum "$package" >/dev/null
  floor=$(elapsed "$started" "$(now)")
  started=$(now)
  openssl dgst -sha256 "$package" >/dev/null
  openssl_floor=$(elapsed "$started" "$(now)")
  n=0
  for tree in $trees; do
    n=$((n + 1))
    rm -rf "$work/deployment-$n" "$work/tmp-$n"
    cp -Rp "$deployment" "$work/deployment-$n"
    mkdir "$work/tmp-$n"
    peak_of "$work/tmp-$n"
    started=$(now)
    TMPDIR="$work/tmp-$n" /usr/bin/time -f '%M' -o "$work/rss" \
      "$tree/tools/deploy/velquor-deploy" publish "$work/deployment-$n" --package "$package" >"$work/out" 2>&1 ||
      { cat "$work/out"; exit 1; }
    figure=$(elapsed "$started" "$(now)")
    kill "$sampler" 2>/dev/null || true
    wait "$sampler" 2>/dev/null || true
    sampler=
    rss=$(awk '{ printf "%.0f", $1 / 1024 }' "$work/rss")
    held=$(awk '{ printf "%.0f", $1 / 1024 }' "$work/peak")
    ratio=$(awk -v f="$figure" -v b="$floor" 'BEGIN { printf "%.2f", f / b }')
    openssl_ratio=$(awk -v f="$figure" -v b="$openssl_floor" 'BEGIN { printf "%.2f", f / b }')
    printf '%5d  %4d  %8s  %7s  %5s  %9s  %5s  %10s  %9s  %s\n' "$round" "$n" "$figure" "$floor" "$ratio" \
      "$openssl_floor" "$openssl_ratio" "$rss" "$held" "$(load)"
    echo "$n $figure $floor $ratio $openssl_floor $openssl_ratio $rss $held" >>"$work/rows"
  done
  round=$((round + 1))
done
n=0
for tree in $trees; do
  n=$((n + 1))
  col() { awk -v n="$n" -v c="$1" '$1 == n { print $c }' "$work/rows" | median; }
  echo "tree $n ($tree) median: figure $(col 2) s, floor $(col 3) s, ratio $(col 4)," \
    "openssl $(col 5) s, ratio $(col 6), max RSS $(col 7) MB, TMPDIR $(col 8) MB"
done
