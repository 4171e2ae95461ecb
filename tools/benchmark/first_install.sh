#!/bin/sh
# The first install from a seed of a 1 GiB, 2,048-file release, the whole bootstrap timed from
# outside beside its floor (see whole_binary.sh).
#   sh tools/benchmark/first_install.sh [BUILD_DIR] [ROUNDS]
exec sh "$(dirname "$0")/whole_binary.sh" first-install "$@"
