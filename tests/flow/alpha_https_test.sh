#!/bin/sh
# An alpha bootstrap whose seed timestamp has expired admits its seed with metadata fetched over
# real HTTPS from the release host its channel names, https://127.0.0.1:PORT/releases/alpha/.
# The host is served twice over, by the test HTTPS server and by nginx (foreground, its own
# prefix and logs). The test CA becomes the system's certificate store only inside a private
# mount namespace (a bind mount over the CA bundle); a private network namespace gives the fixed
# port to this test alone, and a private process namespace ends every launcher with the test.
# Before the bind mount, the same run must be refused: the store really is what is trusted.
#   alpha_https_test.sh BOOTSTRAP DEPLOYMENT VELQUOR_DEPLOY HTTPS_SERVER PORT
set -eu
skip() { echo "alpha https: skipped: $*"; exit 77; }
if [ "${6:-}" != inside ]; then
  [ "$(id -u)" -eq 0 ] || skip "private namespaces and a bind mount need root"
  for tool in unshare ip ss nginx openssl; do
    command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed"
  done
  exec unshare --mount --net --pid --fork --mount-proc sh "$0" "$@" inside
fi

bootstrap=$1 deployment=$(cd "$2" && pwd) deploy=$3 https_server=$4 port=$5
bundle=/etc/ssl/certs/ca-certificates.crt
work=$(mktemp -d)
# Every process this test started ends with the namespace; the files go with this trap.
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }

ip link set lo up

# The test CA and the release host's certificate for 127.0.0.1.
pki=$work/pki
mkdir "$pki"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
  -subj "/CN=Alpha Test CA" -addext "basicConstraints=critical,CA:TRUE" \
  -addext "keyUsage=critical,keyCertSign,cRLSign" \
  -keyout "$pki/ca.key" -out "$pki/ca.pem" 2>/dev/null
openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj "/CN=127.0.0.1" \
  -keyout "$pki/host.key" -out "$pki/host.csr" 2>/dev/null
printf 'subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' \
  >"$pki/host.ext"
openssl x509 -req -in "$pki/host.csr" -CA "$pki/ca.pem" -CAkey "$pki/ca.key" -CAcreateserial \
  -days 2 -extfile "$pki/host.ext" -out "$pki/host.pem" 2>/dev/null
cat "$pki/host.pem" "$pki/ca.pem" >"$pki/chain.pem"

listening() { ss -ltn "sport = :$port" | grep -q LISTEN; }
await_listening() {
  i=0
  until listening; do
    i=$((i + 1)); [ $i -lt 100 ] || fail "$1 never listened on $port"; sleep 0.1
  done
}

# A fresh installation root from the deployment's seed, and one run of its bootstrap.
run_bootstrap() {
  rm -rf "$work/root"
  "$deploy" assemble "$deployment" --bootstrap "$bootstrap" "$work/root" >/dev/null
  set +e
  "$work/root/velquor-bootstrap.exe" </dev/null >"$work/out" 2>&1
  status=$?
  set -e
}

"$https_server" --chain "$pki/chain.pem" --key "$pki/host.key" --port "$port" \
  --prefix /releases/alpha/metadata/ --dir "$deployment/repository" --seconds 110 \
  >"$work/https.log" 2>&1 &
https_pid=$!
await_listening "the test HTTPS server"

# The system store does not know the test CA yet.
run_bootstrap
[ "$status" -eq 1 ] || fail "an untrusted release host: status $status: $(cat "$work/out")"
[ "$(cat "$work/out")" = "bootstrap_refused: release repository refused" ] ||
  fail "an untrusted release host: $(cat "$work/out")"
echo "untrusted release host refused ... ok"

# From here on the test CA is the whole system store, in this mount namespace only.
cp "$pki/ca.pem" "$work/bundle.pem"
mount --bind "$work/bundle.pem" "$bundle"

run_bootstrap
[ "$status" -eq 0 ] || fail "test HTTPS server: status $status: $(cat "$work/out")"
grep -q '^GET /releases/alpha/metadata/timestamp.json$' "$work/https.log" ||
  fail "the bootstrap never asked the test HTTPS server: $(cat "$work/https.log")"
[ -s "$work/root/state/install.bin" ] || fail "no installation state after the run"
echo "seed admitted over the test HTTPS server ... ok"
kill "$https_pid"
wait "$https_pid" 2>/dev/null || true
i=0
while listening; do i=$((i + 1)); [ $i -lt 100 ] || fail "port $port stays taken"; sleep 0.1; done

# nginx serving the same repository, as a release host would.
ngx=$work/nginx
mkdir -p "$ngx/logs" "$ngx/temp"
cat >"$ngx/nginx.conf" <<EOF
daemon off;
user root;
worker_processes 1;
pid $ngx/nginx.pid;
error_log $ngx/logs/error.log;
events { worker_connections 16; }
http {
  access_log $ngx/logs/access.log;
  client_body_temp_path $ngx/temp/body;
  proxy_temp_path $ngx/temp/proxy;
  fastcgi_temp_path $ngx/temp/fastcgi;
  uwsgi_temp_path $ngx/temp/uwsgi;
  scgi_temp_path $ngx/temp/scgi;
  default_type application/json;
  server {
    listen 127.0.0.1:$port ssl;
    ssl_certificate $pki/chain.pem;
    ssl_certificate_key $pki/host.key;
    location /releases/alpha/metadata/ { alias $deployment/repository/; }
  }
}
EOF
nginx -p "$ngx" -c "$ngx/nginx.conf" -e "$ngx/logs/error.log" >"$ngx/logs/stdout" 2>&1 &
await_listening nginx

run_bootstrap
[ "$status" -eq 0 ] ||
  fail "nginx: status $status: $(cat "$work/out" "$ngx/logs/access.log" "$ngx/logs/error.log")"
grep -q '"GET /releases/alpha/metadata/timestamp.json HTTP/1.1" 200' "$ngx/logs/access.log" ||
  fail "the bootstrap never asked nginx: $(cat "$ngx/logs/access.log")"
[ -s "$work/root/state/install.bin" ] || fail "no installation state after the run"
echo "seed admitted over nginx ... ok"
echo "alpha https: ok"
