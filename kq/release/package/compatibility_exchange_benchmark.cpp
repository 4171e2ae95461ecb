// Whole compatibility exchanges per second against the test realm server on 127.0.0.1: read
// the certificate, connect, one request and reply, close and wait out the closing period.
#include <benchmark/benchmark.h>

#include <fstream>

#include "kq/base/hex.h"
#include "kq/base/sha256.h"
#include "kq/platform/temp_dir.h"
#include "kq/release/package/compatibility.h"
#include "tools/realm-server/compatibility_responder.h"
#include "tools/realm-server/test_realm.h"

namespace {

using namespace kq;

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

  for (auto _ : state) {
    auto result = release::package::probe_realm_compatibility(target, manifest);
    if (!result) return state.SkipWithError(result.error().text().c_str());
  }
  state.counters["exchanges_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// A fixed number of exchanges keeps the run bounded.
BENCHMARK(BM_CompatibilityExchange)->Iterations(50)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
