#!/usr/bin/env bash
# Installs every Debian package the build, the tests, the fuzz targets and the benchmarks need,
# and the pinned npm packages the test fixtures are made with. Idempotent; quiet on success.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  libssl-dev openssl
  libcurl4-openssl-dev
  libngtcp2-dev libngtcp2-crypto-gnutls-dev libgnutls28-dev gnutls-bin
  zlib1g-dev
  libasio-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang-19 libclang-rt-19-dev
  rapidjson-dev
  libprotobuf-dev protobuf-compiler
  python3 python3-shapely
  tmux strace e2fsprogs
  nginx-light iproute2
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

# The machine image ships Node.js with npm; only a machine without them takes Debian's.
command -v npm >/dev/null 2>&1 || missing+=(nodejs npm)

if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  log=$(mktemp)
  if ! { "${sudo_cmd[@]}" apt-get update -qq &&
         "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    echo "setup: installing ${missing[*]} failed" >&2
    exit 1
  fi
  rm -f "$log"
fi

# Test fixtures made by independent tools (pinned in tools/fixtures/package-lock.json). npm
# writes node_modules/.package-lock.json last, once everything is installed: without it, or
# older than the pins, the packages are installed afresh (npm ci starts from an empty
# node_modules).
fixtures=$(cd "$(dirname "$0")/.." && pwd)/tools/fixtures
if [ -f "$fixtures/package.json" ]; then
  installed=$fixtures/node_modules/.package-lock.json
  if [ ! -f "$installed" ] || [ "$fixtures/package-lock.json" -nt "$installed" ]; then
    (cd "$fixtures" && npm ci --silent --no-audit --no-fund >/dev/null)
  fi
fi
