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
. "$(dirname "$0")/demo_setup.sh"
for program in "$bootstrap" "$deploy" "$helper" "$realm" "$dev_release" "$launcher" "$content_pack"; do
  [ -x "$program" ] || { echo "demo: $program is not built (run scripts/build.sh)"; exit 1; }
done

start_work

step "realm server on loopback"
start_realm 120
"$deploy" publish "$work/deployment" --package "$work/development/client-2.vqa" --expires-days 2 \
  >"$work/out" 2>&1 || failed "$work/out"
mkdir "$work/update"
cp -R "$work/deployment/repository" "$work/update/metadata"
passed "$(cut -d' ' -f2 "$work/realm.log")"

step "installation root from the seed"
"$deploy" assemble "$deployment" --bootstrap "$bootstrap" "$work/root" >"$work/out" 2>&1 || failed "$work/out"
passed

make_drive

step "first run: seed admitted, launcher ready"
"$work/root/velquor-bootstrap.exe" </dev/null >"$work/out" 2>&1 || failed "$work/out"
await_resolution 20 || failed "$work/drive/resolved-$pid"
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
await_resolution 20 || failed "$work/drive/resolved-$pid"
end_launchers
passed

step "uninstall"
"$work/root/uninstall.exe" --uninstall </dev/null >"$work/out" 2>&1 || failed "$work/out"
[ ! -e "$work/root/state" ] || failed
passed
echo "demo: ok"
