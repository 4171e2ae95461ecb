#!/bin/sh
# A warm start of the installation of a 1 GiB, 2,048-file release to its launcher's readiness,
# the whole bootstrap timed from outside beside its floor (see whole_binary.sh).
#   sh tools/benchmark/warm_start.sh [BUILD_DIR] [ROUNDS]
exec sh "$(dirname "$0")/whole_binary.sh" warm-start "$@"
