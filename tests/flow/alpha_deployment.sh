#!/bin/sh
# A deployment of the alpha channel for the HTTPS test, made afresh in DIR: its repository base
# is https://127.0.0.1:PORT/releases/alpha/, its seed ships a timestamp that has already
# expired (so a bootstrap must fetch the metadata from the release host), and the repository
# holds newer metadata for the same package, as a release host serves it.
#   alpha_deployment.sh VELQUOR_DEPLOY VELQUOR_DEV_RELEASE STAND_IN_LAUNCHER PORT DIR
set -eu
deploy=$1 dev_release=$2 launcher=$3 port=$4 dir=$5
rm -rf "$dir"
"$deploy" init "$dir" --channel alpha \
  --repository-base "https://127.0.0.1:$port/releases/alpha/" --expires-days 36500
# Nothing in this test asks a realm server, so the launch records' port is never used.
"$dev_release" "$dir/development" "$dir/repository/1.root.json" "$launcher" 9 alpha
"$deploy" publish "$dir" --package "$dir/development/client-1.vqa" --expires-days 36500 \
  --timestamp-expires 2000-01-01T00:00:00Z
"$deploy" seed "$dir" --package "$dir/development/client-1.vqa"
"$deploy" publish "$dir" --package "$dir/development/client-1.vqa" --expires-days 36500
