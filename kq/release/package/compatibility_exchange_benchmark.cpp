// Whole compatibility exchanges against the test realm server on 127.0.0.1: read the
// certificate, connect, one request and reply, close and wait out the closing period.
//
// Beside them, in the same run, their floor: the closing drain (three probe timeouts, which
// the peer's acknowledgement delay sets), timed from the close to the idle endpoint on an
// exchange of the same steps made with the transport directly, right after each probe.
// Counters: exchange_ms, drain_ms, and excess_ms = exchange_ms - drain_ms, which is everything
// but the drain (the handshake, the request and the reply); connect_ms and conversation_ms
// split the transport-level exchange's part of it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>

#include "kq/base/hex.h"
#include "kq/base/sha256.h"
#include "kq/platform/temp_dir.h"
#include "kq/protocol/compatibility.h"
#include "kq/protocol/realm_message.h"
#include "kq/release/package/compatibility.h"
#include "kq/transport/realm_connect.h"
#include "kq/transport/realm_frame.h"
#include "tools/realm-server/compatibility_responder.h"
#include "tools/realm-server/test_realm.h"

namespace {

using namespace kq;
using Clock = std::chrono::steady_clock;

// How long the phases of the probe's steps on the transport took.
struct Phases {
  Clock::duration connect{}, conversation{}, drain{};
};

Result<Phases> drained_exchange(ByteView certificate, const transport::SocketAddress& server) {
  Phases phases;
  const auto deadline = transport::Clock::now() + std::chrono::seconds(10);
  const auto started = Clock::now();
  auto link = KQ_TRY(transport::connect_realm(certificate, server, realm_server::kTestServerName, deadline));
  const auto connected = Clock::now();
  phases.connect = connected - started;
  auto stream = KQ_TRY(transport::open_bidi(*link.connection, deadline));
  const protocol::RealmMessage request{protocol::CompatibilityMessage::request(1)};
  KQ_TRY(transport::write_realm_frame(stream.send, request, deadline));
  KQ_TRY(stream.send.finish(deadline));
  // The reply is only waited for; KQ_TRY would move it out, instantiating the move of every
  // realm record here.
  if (auto reply = transport::read_realm_frame(stream.recv, deadline); !reply)
    return std::unexpected(std::move(reply).error());
  link.connection->close(0, "compatibility complete");
  const auto closed = Clock::now();
  phases.conversation = closed - connected;
  KQ_TRY(link.endpoint->wait_idle(deadline));
  phases.drain = Clock::now() - closed;
  return phases;
}

void BM_CompatibilityExchange(benchmark::State& state) {
  const auto& pki = realm_server::shared_test_pki();
  if (!pki) return state.SkipWithError(pki.error().text().c_str());
  protocol::CompatibilityTuple tuple;
  tuple.world = 7;
  tuple.realm_namespace.fill(0x11);
  tuple.content_identity.fill(0x22);
  auto server = realm_server::start_test_server(realm_server::compatibility_responder(tuple),
                                                pki->trusted);
  if (!server) return state.SkipWithError(server.error().text().c_str());

  platform::testing::TempDir dir;
  Bytes der = realm_server::read_bytes(pki->trusted.ca_der);
  std::ofstream(dir / "realm.der", std::ios::binary)
      .write(reinterpret_cast<const char*>(der.data()), static_cast<std::streamsize>(der.size()));
  release::package::RealmTarget target{(*server)->address(), realm_server::kTestServerName,
                                       dir / "realm.der", hex_lower(sha256_digest(der))};
  release::Manifest manifest;
  manifest.world = tuple.world;
  manifest.realm_namespace = hex_lower(tuple.realm_namespace);
  manifest.content_identity = hex_lower(tuple.content_identity);
  manifest.wire = tuple.wire;
  manifest.profile = tuple.profile;
  auto address = transport::parse_socket_address(target.address);
  if (!address) return state.SkipWithError(address.error().text().c_str());

  Clock::duration exchanges{}, drains{}, connects{}, conversations{};
  for (auto _ : state) {
    const auto started = Clock::now();
    auto result = release::package::probe_realm_compatibility(target, manifest);
    const auto took = Clock::now() - started;
    if (!result) return state.SkipWithError(result.error().text().c_str());
    state.SetIterationTime(std::chrono::duration<double>(took).count());
    exchanges += took;
    auto phases = drained_exchange(der, *address);
    if (!phases) return state.SkipWithError(phases.error().text().c_str());
    drains += phases->drain;
    connects += phases->connect;
    conversations += phases->conversation;
  }
  const double n = static_cast<double>(state.iterations());
  const double exchange_ms = std::chrono::duration<double, std::milli>(exchanges).count() / n;
  const auto ms = [n](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count() / n; };
  const double drain_ms = ms(drains);
  state.counters["exchange_ms"] = exchange_ms;
  state.counters["drain_ms"] = drain_ms;
  state.counters["excess_ms"] = exchange_ms - drain_ms;
  // Where the excess goes, on the transport-level exchange: connection with its handshake, and
  // request and reply.
  state.counters["connect_ms"] = ms(connects);
  state.counters["conversation_ms"] = ms(conversations);
}

// A fixed number of exchanges keeps the run bounded.
BENCHMARK(BM_CompatibilityExchange)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
