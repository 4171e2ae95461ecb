# The 1 GiB release of the whole-binary benchmarks, sourced by whole_binary.sh and publish.sh:
#   fill_release RELEASE FILES BYTES
#       fills the release directory with incompressible program libraries (lib0000.dll ...)
#       to FILES files and BYTES bytes in all, and says how many files it held and how many
#       libraries it added; fails (with a line) when that cannot be done exactly
#   describe_release DEVELOPMENT ROOT OUT
#       writes to OUT the description velquor-package takes for release 1 of the development
#       releases in DEVELOPMENT, as velquor-dev-release packs it for the trusted root ROOT:
#       the realm server's arguments name its world, realm namespace and content identity

fill_release() {
  have_files=$(find "$1" -type f | wc -l)
  have_bytes=$(find "$1" -type f -printf '%s\n' | awk '{ s += $1 } END { print s + 0 }')
  fill=$(($2 - have_files))
  fill_bytes=$(($3 - have_bytes))
  if [ $fill -le 1 ] || [ $fill_bytes -le $fill ]; then echo "the release already holds $have_files files"; return 1; fi
  each=$((fill_bytes / fill))
  rest=$((fill_bytes - each * fill))
  # AES-CTR of zeros: incompressible and far faster than /dev/urandom.
  noise() { openssl enc -aes-128-ctr -nosalt -pbkdf2 -pass "pass:$1" </dev/zero 2>/dev/null | head -c "$2"; }
  noise first $((each + rest)) >"$1/lib0000.dll"
  noise rest $((each * (fill - 1))) |
    (cd "$1" && split -b "$each" -a 4 -d --numeric-suffixes=1 --additional-suffix=.dll - lib)
  [ "$(find "$1" -type f | wc -l)" -eq "$2" ] || { echo "wrong file count"; return 1; }
  [ "$(find "$1" -type f -printf '%s\n' | awk '{ s += $1 } END { print s }')" -eq "$3" ] ||
    { echo "wrong byte count"; return 1; }
  echo "$have_files release files, $fill libraries"
}

describe_release() {
  # shellcheck disable=SC2046
  set -- "$1" "$2" "$3" $(cat "$1/realm-server.args")
  development=$1 root=$2 out=$3
  shift 3
  world='' namespace='' content=''
  while [ $# -gt 0 ]; do
    case "$1" in
      --world) world=$2 ;;
      --namespace) namespace=$2 ;;
      --content) content=$2 ;;
    esac
    shift 2
  done
  root_sha=$(openssl dgst -sha256 -r "$root" | cut -d' ' -f1)
  cat >"$out" <<DESCRIPTION
{"channel":"qualification","platform":"windows-x86_64","bootstrap_abi":2,"bootstrap_sha256":"$root_sha","sequence":1,"label":"development 1","wire":6,"profile":5,"world":$world,"realm_namespace":"$namespace","content_identity":"$content"}
DESCRIPTION
}
