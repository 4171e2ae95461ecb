#!/bin/sh
# Configures the tree with KQ_DEPLOYMENT_DIR naming a directory that lacks what a bootstrap
# compiles in: the configuration must fail, in one line that names the directory and what it
# lacks, and before anything is generated.
#   deployment_configure_test.sh SOURCE_DIR
set -u
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# check NAME DEPLOYMENT EXPECTED_LINE
check() {
  build="$work/build-$1"
  if cmake -S "$source_dir" -B "$build" -G Ninja -DKQ_BENCHMARKS=OFF -DKQ_DEPLOYMENT_DIR="$2" \
      >"$work/out" 2>"$work/err"; then
    echo "$1: configured" >&2
    failures=$((failures + 1))
    return
  fi
  if ! sed 's/^ *//' "$work/err" | grep -qxF "$3"; then
    echo "$1: no line '$3' in:" >&2
    cat "$work/err" >&2
    failures=$((failures + 1))
  fi
  if [ -e "$build/build.ninja" ]; then
    echo "$1: generated $build/build.ninja" >&2
    failures=$((failures + 1))
  fi
}

# A deployment that was made and published, but never seeded.
mkdir -p "$work/unseeded/repository"
echo '{}' >"$work/unseeded/channel.json"
echo '{}' >"$work/unseeded/repository/1.root.json"
check unseeded "$work/unseeded" \
  "KQ_DEPLOYMENT_DIR: $work/unseeded holds no inventory.json (run velquor-deploy seed first)"
check missing "$work/missing" \
  "KQ_DEPLOYMENT_DIR: $work/missing is not a directory (make a deployment with velquor-deploy init)"
[ "$failures" -eq 0 ]
