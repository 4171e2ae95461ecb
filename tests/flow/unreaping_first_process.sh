#!/bin/sh
# Runs a command as the only child of the first process of a PID namespace of its own, a first
# process that waits for that child alone and reaps no other (as the entry point of a container
# may be): every process orphaned inside then stays a zombie, charged to its control groups until
# the namespace ends. Where no PID namespace can be made, the command runs as it is.
#   unreaping_first_process.sh COMMAND [ARGUMENT...]
if unshare --fork --pid --mount-proc --kill-child true 2>/dev/null; then
  exec unshare --fork --pid --mount-proc --kill-child /usr/bin/python3 -c \
    'import subprocess, sys; sys.exit(subprocess.call(sys.argv[1:]) & 255)' "$@"
fi
exec "$@"
