#!/bin/sh
# The development deployment of the qualification channel in DIR: made once with fresh keys and
# metadata valid for a century; then, on every build, two development releases whose launch
# records name the test realm server at 127.0.0.1:PORT, the first signed and laid out as the
# seed, the second signed as the update (DIR/update/metadata is the repository at that point).
#   development_deployment.sh VELQUOR_DEPLOY VELQUOR_DEV_RELEASE STAND_IN_LAUNCHER PORT DIR
set -eu
deploy=$1 dev_release=$2 launcher=$3 port=$4 dir=$5
if [ ! -d "$dir/keys" ]; then
  "$deploy" init "$dir" --channel qualification \
    --repository-base https://releases.invalid/qualification/ --expires-days 36500
fi
# The releases are made afresh: the tool writes only into a directory that holds nothing.
rm -rf "$dir/development"
"$dev_release" "$dir/development" "$dir/repository/1.root.json" "$launcher" "$port"
"$deploy" publish "$dir" --package "$dir/development/client-1.vqa" --expires-days 36500
"$deploy" seed "$dir" --package "$dir/development/client-1.vqa"
"$deploy" publish "$dir" --package "$dir/development/client-2.vqa" --expires-days 36500
rm -rf "$dir/update"
mkdir -p "$dir/update"
cp -r "$dir/repository" "$dir/update/metadata"
