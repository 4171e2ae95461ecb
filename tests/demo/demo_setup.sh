# The installation set-up of the demo (demo.sh), shared with the whole-binary benchmarks
# (tools/benchmark/whole_binary.sh) and the task-limit test: sourced once `build` names the
# build tree (an absolute path). It names the tree's programs and defines the steps they make:
#   start_work             a work directory, removed on exit with the launchers and the realm
#                          server the run started
#   step, passed, failed   the lines of each step
#   start_realm SECONDS    the development releases made for a realm server on a port this run
#                          has just bound, and the server, living SECONDS
#   make_drive             the release drive of the launchers, exported
#   await_resolution SECONDS   waits until the newest launcher has resolved its activation

deployment="$build/deployment"
bootstrap="$build/apps/velquor-bootstrap/velquor-bootstrap"
deploy="$build/tools/deploy/velquor-deploy"
helper="$build/tools/update-helper/velquor-update-helper.exe"
realm="$build/tools/realm-server/realm-server"
dev_release="$build/tools/deploy/velquor-dev-release"
launcher="$build/tools/launcher/velquor-launcher.exe"
content_pack="$build/tools/content-pack/content-pack"
package="$build/tools/package/velquor-package"

end_launchers() {
  [ -f "$work/drive/launchers" ] || return 0
  while read -r pid _; do kill -9 "$pid" 2>/dev/null || true; done <"$work/drive/launchers"
  : >"$work/drive/launchers"
}
cleanup() {
  end_launchers
  [ -z "$realm_pid" ] || kill "$realm_pid" 2>/dev/null || true
  rm -rf "$work"
}
start_work() {
  work=$(mktemp -d)
  realm_pid=
  trap cleanup EXIT
}

step() { printf '%s ... ' "$1"; }
passed() { echo "ok${1:+ ($1)}"; }
failed() { echo "FAILED"; [ -z "${1:-}" ] || cat "$1"; exit 1; }

await_resolution() {
  pid=$(tail -n 1 "$work/drive/launchers" | cut -d' ' -f1)
  i=0
  until grep -q '^resolved' "$work/drive/resolved-$pid" 2>/dev/null; do
    i=$((i + 1))
    [ $i -lt $(($1 * 10)) ] || return 1
    sleep 0.1
  done
}

# The hand-off asks the realm named by release 2's launch record. So that runs on several build
# trees can go at once, the development releases are made here for a realm server on a port
# that this run has just bound, with the deployment's keys, on a copy of its repository
# ($work/deployment; the releases in $work/development).
start_realm() {
  mkdir "$work/deployment"
  cp -Rp "$deployment/keys" "$deployment/channel.json" "$deployment/repository" "$work/deployment/"
  attempt=0
  until grep -q '^listening' "$work/realm.log" 2>/dev/null; do
    attempt=$((attempt + 1))
    [ $attempt -le 5 ] || failed "$work/realm.log"
    port=$((20000 + $(od -An -N2 -tu2 /dev/urandom | tr -d ' ') % 40000))
    rm -rf "$work/development"
    "$dev_release" "$work/development" "$deployment/repository/1.root.json" "$launcher" "$port" \
      >"$work/out" 2>&1 || failed "$work/out"
    # shellcheck disable=SC2046
    "$realm" $(cat "$work/development/realm-server.args") --seconds "$1" >"$work/realm.log" 2>&1 &
    realm_pid=$!
    i=0
    until grep -q '^listening' "$work/realm.log" 2>/dev/null; do
      # A port another program holds: the server ends at once, and the next attempt picks another.
      kill -0 "$realm_pid" 2>/dev/null || break
      i=$((i + 1)); [ $i -lt 100 ] || failed "$work/realm.log"; sleep 0.1
    done
  done
}

make_drive() {
  mkdir "$work/drive"
  cp "$deployment/channel.json" "$work/drive/channel.json"
  cp "$deployment/repository/1.root.json" "$work/drive/root.json"
  echo "$helper" >"$work/drive/launcher-resolve"
  export VELQUOR_RELEASE_DRIVE="$work/drive"
}
