// realm-server: the test realm server as a program, on 127.0.0.1.
//
//   realm-server (--chain chain.pem --key key.pem | --pki-dir DIR) --world W
//                --namespace HEX64 --content HEX64 [--port N] [--fault NAME] [--delay-ms N]
//                [--seconds N]
//
// --pki-dir makes test certificates for "realm.test" in DIR (the CA a client pins is
// DIR/trusted-ca.der) and serves with them. Prints "listening 127.0.0.1:PORT" and serves for
// --seconds (default 30), then exits.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <thread>

#include "kq/base/hex.h"
#include "tools/realm-server/compatibility_responder.h"
#include "tools/realm-server/realm_server.h"
#include "tools/realm-server/test_pki.h"
#include "tools/realm-server/test_realm.h"

namespace {

int usage(const char* why) {
  std::fprintf(stderr, "realm-server: %s\n", why);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kq::realm_server;
  std::map<std::string, std::string> args;
  for (int i = 1; i + 1 < argc; i += 2) args[argv[i]] = argv[i + 1];
  for (const char* required : {"--world", "--namespace", "--content"})
    if (!args.contains(required)) return usage("missing argument");
  if (args.contains("--pki-dir")) {
    auto pki = make_test_pki(args["--pki-dir"], kTestServerName);
    if (!pki) return usage(pki.error().text().c_str());
    args["--chain"] = pki->trusted.chain_pem.string();
    args["--key"] = pki->trusted.key_pem.string();
  }
  if (!args.contains("--chain") || !args.contains("--key")) return usage("missing certificate");

  static const std::map<std::string, Fault> faults{
      {"none", Fault::none},           {"wrong-nonce", Fault::wrong_nonce},
      {"status-zero", Fault::status_zero}, {"echo-request", Fault::echo_request},
      {"namespace-byte", Fault::namespace_byte}, {"content-byte", Fault::content_byte},
      {"other-world", Fault::other_world}, {"wire-five", Fault::wire_five},
      {"silent", Fault::silent}};
  Fault fault = Fault::none;
  if (args.contains("--fault")) {
    auto it = faults.find(args["--fault"]);
    if (it == faults.end()) return usage("unknown fault");
    fault = it->second;
  }
  auto realm_namespace = kq::parse_sha256_hex(args["--namespace"]);
  auto content = kq::parse_sha256_hex(args["--content"]);
  if (!realm_namespace || !content) return usage("digest arguments must be 64 hex digits");

  kq::protocol::CompatibilityTuple tuple;
  tuple.world = std::strtoull(args["--world"].c_str(), nullptr, 10);
  tuple.realm_namespace = *realm_namespace;
  tuple.content_identity = *content;

  ServerOptions options;
  options.chain_pem = args["--chain"];
  options.key_pem = args["--key"];
  options.respond = compatibility_responder(tuple, fault);
  if (args.contains("--delay-ms"))
    options.reply_delay = std::chrono::milliseconds(std::strtoul(args["--delay-ms"].c_str(), nullptr, 10));
  if (args.contains("--port"))
    options.port = static_cast<std::uint16_t>(std::strtoul(args["--port"].c_str(), nullptr, 10));
  long seconds = args.contains("--seconds") ? std::strtol(args["--seconds"].c_str(), nullptr, 10) : 30;

  auto server = RealmServer::start(std::move(options));
  if (!server) {
    std::fprintf(stderr, "realm-server: %s\n", server.error().text().c_str());
    return 1;
  }
  std::printf("listening %s\n", (*server)->address().c_str());
  std::fflush(stdout);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  return 0;
}
