#!/bin/sh
# The demo: the development deployment the build made, run end to end on this machine. One line
# per step; a non-zero exit status as soon as a step fails.
#   sh tests/demo/demo.sh [BUILD_DIR]      (default: build)
set -eu
# The uninstall step refuses while any client of the product runs on the machine. Where the
# machine allows a private PID namespace, the demo runs in one, so that it sees only its own
# processes and another installation's client cannot fail it; a shell waits there as the first
# process, reaping what the demo's launchers leave.
if [ -z "${KQ_DEMO_PRIVATE_PIDS:-}" ] && unshare --fork --pid --mount-proc true 2>/dev/null; then
  export KQ_DEMO_PRIVATE_PIDS=1
  exec unshare --fork --pid --mount-proc sh -c 'sh "$@" & wait $!' demo "$0" "$@"
fi
build=$(cd "${1:-build}" && pwd)
deployment="$build/deployment"
bootstrap="$build/apps/velquor-bootstrap/velquor-bootstrap"
deploy="$build/tools/deploy/velquor-deploy"
helper="$build/tools/update-helper/velquor-update-helper.exe"
realm="$build/tools/realm-server/realm-server"
dev_release="$build/tools/deploy/velquor-dev-release"
launcher="$build/tools/launcher/velquor-launcher.exe"
content_pack="$build/tools/content-pack/content-pack"
for program in "$bootstrap" "$deploy" "$helper" "$realm" "$dev_release" "$launcher" "$content_pack"; do
  [ -x "$program" ] || { echo "demo: $program is not built (run scripts/build.sh)"; exit 1; }
done

work=$(mktemp -d)
realm_pid=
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
trap cleanup EXIT

step() { printf '%s ... ' "$1"; }
passed() { echo "ok${1:+ ($1)}"; }
failed() { echo "FAILED"; [ -z "${1:-}" ] || cat "$1"; exit 1; }

# Waits (at most 20 s) until the newest launcher has resolved its activation.
await_resolution() {
  pid=$(tail -n 1 "$work/drive/launchers" | cut -d' ' -f1)
  i=0
  until grep -q '^resolved' "$work/drive/resolved-$pid" 2>/dev/null; do
    i=$((i + 1))
    [ $i -lt 200 ] || return 1
    sleep 0.1
  done
}

# The hand-off asks the realm named by release 2's launch record. So that demos of several build
# trees can run at once, release 2 is made and signed here for a realm server on a port that
# this run has just bound, with the deployment's keys, on a copy of its repository.
step "realm server on loopback"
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
  "$realm" $(cat "$work/development/realm-server.args") --seconds 120 >"$work/realm.log" 2>&1 &
  realm_pid=$!
  i=0
  until grep -q '^listening' "$work/realm.log" 2>/dev/null; do
    # A port another program holds: the server ends at once, and the next attempt picks another.
    kill -0 "$realm_pid" 2>/dev/null || break
    i=$((i + 1)); [ $i -lt 100 ] || failed "$work/realm.log"; sleep 0.1
  done
done
"$deploy" publish "$work/deployment" --package "$work/development/client-2.vqa" --expires-days 2 \
  >"$work/out" 2>&1 || failed "$work/out"
mkdir "$work/update"
cp -R "$work/deployment/repository" "$work/update/metadata"
passed "$(cut -d' ' -f2 "$work/realm.log")"

step "installation root from the seed"
"$deploy" assemble "$deployment" --bootstrap "$bootstrap" "$work/root" >"$work/out" 2>&1 || failed "$work/out"
passed

mkdir "$work/drive"
cp "$deployment/channel.json" "$work/drive/channel.json"
cp "$deployment/repository/1.root.json" "$work/drive/root.json"
echo "$helper" >"$work/drive/launcher-resolve"
export VELQUOR_RELEASE_DRIVE="$work/drive"

step "first run: seed admitted, launcher ready"
"$work/root/velquor-bootstrap.exe" </dev/null >"$work/out" 2>&1 || failed "$work/out"
await_resolution || failed "$work/drive/resolved-$pid"
end_launchers
passed

# The installed release's content is the released reference chain, the deepest the reference
# content holds, as the pack builder writes it on its own: the launch record names the chain's
# newest document, installed byte for byte, as the content identity (the first run admitted the
# whole chain), and every installed content file is the builder's.
step "release 1 carries the released reference chain"
"$content_pack" --released "$work/chain" >"$work/out" 2>&1 || failed "$work/out"
identity=$(cut -d' ' -f1 "$work/out")
newest=$(cut -d' ' -f2 "$work/out")
for release in "$work"/root/releases/1-*; do :; done
record="$release/rookmarle-client.json"
content=$(grep -o '"content":"[^"]*"' "$record" | cut -d'"' -f4)
[ "$content" = "content/$newest" ] || { echo "launch record names $content"; failed; }
grep -q "\"content_identity\":\"$identity\"" "$record" || { echo "another content identity"; failed; }
cmp -s "$release/$content" "$work/chain/$newest" || failed
# The release holds a subset of the builder's files (not the private content): no other file,
# and no file of other bytes.
differs=$(diff -rq "$release/content" "$work/chain" | grep -v "^Only in $work/chain" || true)
[ -z "$differs" ] || { echo "$differs" | head -n 3; failed; }
schema=$(grep -o '"schema": *"[^"]*"' "$work/chain/$newest" | head -n 1 | cut -d'"' -f4)
passed "$content, $schema, $(find "$release/content" -type f | wc -l) content files"

step "update helper stages release 2"
"$helper" --install-root "$work/root" --metadata "$work/update" \
  --package "$work/development/client-2.vqa" --channel "$work/drive/channel.json" \
  --root "$work/drive/root.json" >"$work/out" 2>&1 || failed "$work/out"
passed "$(cat "$work/out")"

step "second run: hand-off accepted by the realm, launcher ready"
"$work/root/velquor-bootstrap.exe" </dev/null >"$work/out" 2>&1 || failed "$work/out"
await_resolution || failed "$work/drive/resolved-$pid"
end_launchers
passed

step "uninstall"
"$work/root/uninstall.exe" --uninstall </dev/null >"$work/out" 2>&1 || failed "$work/out"
[ ! -e "$work/root/state" ] || failed
passed
echo "demo: ok"
