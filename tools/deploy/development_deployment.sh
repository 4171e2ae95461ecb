#!/bin/sh
# A development deployment of the qualification channel in DIR, made once with fresh keys and
# metadata valid for a century, then signed for PACKAGE and given a seed of it.
#   development_deployment.sh VELQUOR_DEPLOY DIR PACKAGE
set -eu
tool=$1 dir=$2 package=$3
if [ ! -d "$dir/keys" ]; then
  "$tool" init "$dir" --channel qualification \
    --repository-base https://releases.invalid/qualification/ --expires-days 36500
fi
"$tool" publish "$dir" --package "$package" --expires-days 36500
"$tool" seed "$dir" --package "$package"
