#!/usr/bin/env bash
# Captures the loopback interface during one compatibility exchange between realm-exchange and
# the test realm server, and shows what the client's handshake looks like on the wire: the QUIC
# version, the TLS version, the server name it sends and whether it offers any application
# protocol name (ALPN). Not part of CI: it needs root for the capture and installs tshark when
# it is missing.
#
#   tools/realm-server/capture_handshake.sh [build-dir]     (default: build-quic)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build-quic}
port=48443
digest_a=$(printf '11%.0s' $(seq 32))
digest_b=$(printf '22%.0s' $(seq 32))

if ! command -v tshark >/dev/null; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y tshark >/dev/null
fi
cmake --build "$build" --target realm-server realm-exchange >/dev/null

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  [ -n "${KEEP_CAPTURE:-}" ] && cp "$work/capture.pcapng" "$KEEP_CAPTURE"; rm -rf "$work"
}
trap cleanup EXIT

"$build/tools/realm-server/realm-server" --pki-dir "$work" --port "$port" --seconds 20 \
  --world 7 --namespace "$digest_a" --content "$digest_b" >"$work/server.log" &
pids+=($!)
# The capture stops by itself after 15 seconds at the latest.
tshark -q -i lo -f "udp port $port" -a duration:15 -w "$work/capture.pcapng" 2>"$work/tshark.log" &
capture=$!
pids+=($capture)
for _ in $(seq 50); do
  grep -q listening "$work/server.log" 2>/dev/null && grep -qi capturing "$work/tshark.log" && break
  sleep 0.1
done
# The capture may announce itself a moment before it really sees packets.
sleep 1

echo "exchange: $("$build/tools/realm-server/realm-exchange" --address "127.0.0.1:$port" \
  --server-name realm.test --certificate "$work/trusted-ca.der" \
  --world 7 --namespace "$digest_a" --content "$digest_b")"
sleep 1
kill -INT "$capture" 2>/dev/null || true
wait "$capture" 2>/dev/null || true

read_capture() { tshark -r "$work/capture.pcapng" "$@" 2>/dev/null; }
echo "packets captured: $(read_capture | wc -l)"
# Without the client's first packet nothing below could be told: say so instead of guessing.
if ! read_capture -Y 'tls.handshake.type == 1' | grep -q .; then
  echo "no ClientHello in the capture: run again" >&2
  exit 1
fi
echo "-- client Initial (ClientHello) --"
read_capture -Y 'tls.handshake.type == 1' -T fields \
  -e quic.version -e tls.handshake.extensions_server_name \
  -e tls.handshake.extensions.supported_version -e tls.handshake.extension.type |
  awk -F'\t' '{print "QUIC version: " $1 "\nserver name: " $2 "\nTLS versions offered: " $3 "\nTLS extension types: " $4}'
echo "-- server Initial (ServerHello) --"
read_capture -Y 'tls.handshake.type == 2' -T fields \
  -e quic.version -e tls.handshake.extensions.supported_version -e tls.handshake.ciphersuite |
  awk -F'\t' '{print "QUIC version: " $1 "\nTLS version selected: " $2 "\ncipher suite: " $3}'
if read_capture -Y 'tls.handshake.type == 1 && tls.handshake.extension.type == 16' | grep -q .; then
  echo "ALPN offered by the client: yes"
else
  echo "ALPN offered by the client: no (no extension 16 in the ClientHello)"
fi
