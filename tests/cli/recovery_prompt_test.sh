#!/bin/sh
# The recovery prompt on a real terminal: a run that fails on a root without a seed shows the
# prompt in a tmux pane; Try Again runs the flow again and shows it again; Cancel ends with the
# failure line and exit status 1. Without a terminal the prompt cannot be shown and the run
# ends at once.
#   recovery_prompt_test.sh BOOTSTRAP
set -eu
bootstrap=$1
command -v tmux >/dev/null || { echo "tmux is not installed"; exit 77; }
tmp=$(mktemp -d)
sock="$tmp/tmux.sock"
trap 'tmux -S "$sock" kill-server 2>/dev/null || true; rm -rf "$tmp"' EXIT
mkdir "$tmp/root"

# No terminal: no prompt, the failure line, status 1.
set +e
"$bootstrap" --install-root "$tmp/root" </dev/null 2>"$tmp/err"
status=$?
set -e
[ "$status" -eq 1 ] || { echo "without a terminal: status $status"; exit 1; }
grep -q '^bootstrap_refused: ' "$tmp/err" || { echo "without a terminal: no failure line"; cat "$tmp/err"; exit 1; }
if grep -q 'Try Again' "$tmp/err"; then echo "the prompt was shown without a terminal"; exit 1; fi

tmux -S "$sock" new-session -d -x 160 -y 60 \
  "'$bootstrap' --install-root '$tmp/root'; echo \$? > '$tmp/status'; sleep 60"

prompts() { tmux -S "$sock" capture-pane -p -S -200 | grep -c 'Try Again  \[C\] Continue' || true; }
wait_for() {  # wait_for CONDITION-COMMAND, at most 20 s
  i=0
  while ! eval "$1"; do
    i=$((i + 1))
    [ $i -lt 200 ] || { echo "timed out waiting for: $1"; tmux -S "$sock" capture-pane -p; exit 1; }
    sleep 0.1
  done
}

wait_for '[ "$(prompts)" -ge 1 ]'
tmux -S "$sock" capture-pane -p | grep -q 'Velquor startup recovery' || { echo "no caption"; exit 1; }
tmux -S "$sock" send-keys t Enter
wait_for '[ "$(prompts)" -ge 2 ]'
tmux -S "$sock" send-keys x Enter
wait_for '[ -s "$tmp/status" ]'
[ "$(cat "$tmp/status")" = 1 ] || { echo "status $(cat "$tmp/status") after Cancel"; exit 1; }
tmux -S "$sock" capture-pane -p -S -200 | grep -q '^bootstrap_refused: ' || { echo "no failure line"; tmux -S "$sock" capture-pane -p; exit 1; }
echo "recovery prompt: ok"
