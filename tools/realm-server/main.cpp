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
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <thread>

#include "kq/base/hex.h"
#include "tools/arguments/tool_arguments.h"
#include "tools/realm-server/compatibility_responder.h"
#include "tools/realm-server/realm_server.h"
#include "tools/realm-server/test_pki.h"
#include "tools/realm-server/test_realm.h"

// Every option is checked before certificates are made or a socket is opened, so a bad command
// line leaves nothing behind. Failures after that point print one line to stderr and return 1.
int main(int argc, char** argv) {
  using namespace kq::realm_server;
  const kq::tools::Syntax syntax{
      "realm-server",
      "usage: realm-server (--chain CHAIN.pem --key KEY.pem | --pki-dir DIR) --world W\n"
      "                    --namespace HEX64 --content HEX64 [--port N] [--fault NAME]\n"
      "                    [--delay-ms N] [--seconds N]\n"
      "The test realm server on 127.0.0.1: prints \"listening 127.0.0.1:PORT\" and answers\n"
      "compatibility requests for world W, the realm namespace and the content identity for\n"
      "--seconds (default 30). --pki-dir makes test certificates for \"realm.test\" in DIR (the\n"
      "CA a client pins is DIR/trusted-ca.der). NAME: none, wrong-nonce, status-zero,\n"
      "echo-request, namespace-byte, content-byte, other-world, wire-five, silent.\n",
      {{"--chain"}, {"--key"}, {"--pki-dir"}, {"--world", false, true},
       {"--namespace", false, true}, {"--content", false, true}, {"--port"}, {"--fault"},
       {"--delay-ms"}, {"--seconds"}},
      {}};
  const auto args = kq::tools::read_arguments(
      std::span<char* const>(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0)), syntax);
  if (!args) return args.error();
  // Dereferences the option's value, so it may be called only for an option that was given. The
  // optional numbers below keep to this: when one is absent its fallback is returned and cannot
  // fail.
  const auto wrong = [&](std::string_view option, std::string_view why) {
    return kq::tools::usage_error(
        syntax, std::string(option) + ": " + std::string(why) + ": " + *args->value(option));
  };
  // An absent option gives the fallback without a range check, and a present one must parse within
  // min and max. So no --seconds gives 30, while --seconds 0 gives nothing and ends in a usage
  // error.
  const auto number = [&](std::string_view option, std::uint64_t min, std::uint64_t max,
                          std::uint64_t fallback) -> std::optional<std::uint64_t> {
    const auto text = args->value(option);
    return text ? kq::tools::read_number(*text, min, max) : fallback;
  };

  const bool own_pki = args->has("--pki-dir");
  const bool chain_given = args->has("--chain"), key_given = args->has("--key");
  // The two sources of certificates exclude each other. With --pki-dir, even a lone --key is
  // refused; without it, --chain alone is refused too.
  if (own_pki ? chain_given || key_given : !(chain_given && key_given)) {
    return kq::tools::usage_error(syntax, "--chain and --key, or --pki-dir");
  }
  static const std::map<std::string, Fault, std::less<>> faults{
      {"none", Fault::none},           {"wrong-nonce", Fault::wrong_nonce},
      {"status-zero", Fault::status_zero}, {"echo-request", Fault::echo_request},
      {"namespace-byte", Fault::namespace_byte}, {"content-byte", Fault::content_byte},
      {"other-world", Fault::other_world}, {"wire-five", Fault::wire_five},
      {"silent", Fault::silent}};
  Fault fault = Fault::none;
  if (const auto name = args->value("--fault")) {
    const auto it = faults.find(*name);
    if (it == faults.end()) return wrong("--fault", "no such fault");
    fault = it->second;
  }
  const auto world = number("--world", 1, UINT64_MAX, 0);
  if (!world) return wrong("--world", "not a world number");
  // The value is dereferenced without a test, which relies on read_arguments having refused a
  // command line that lacks --namespace. The same holds for --content.
  const auto realm_namespace = kq::parse_sha256_hex(*args->value("--namespace"));
  if (!realm_namespace) return wrong("--namespace", "not 64 hexadecimal digits");
  const auto content = kq::parse_sha256_hex(*args->value("--content"));
  if (!content) return wrong("--content", "not 64 hexadecimal digits");
  // The upper bound is what makes the later cast to 16 bits lossless. Port 0, the default, lets
  // the system choose, and the printed address then shows the chosen port.
  const auto port = number("--port", 0, 65535, 0);
  if (!port) return wrong("--port", "not a port from 0 to 65535");
  const auto delay_ms = number("--delay-ms", 0, 3600000, 0);
  if (!delay_ms) return wrong("--delay-ms", "not 0 to 3600000 milliseconds");
  const auto seconds = number("--seconds", 1, 86400, 30);
  if (!seconds) return wrong("--seconds", "not 1 to 86400 seconds");

  std::string chain = args->value("--chain").value_or("");
  std::string key = args->value("--key").value_or("");
  if (own_pki) {
    // Nothing here creates DIR, so it must exist already. Both chains are made, but only the
    // trusted one is served; the other stays in DIR for trying a client against a CA it does not
    // pin.
    auto pki = make_test_pki(*args->value("--pki-dir"), kTestServerName);
    if (!pki) {
      std::fprintf(stderr, "realm-server: %s\n", pki.error().text().c_str());
      return 1;
    }
    chain = pki->trusted.chain_pem.string();
    key = pki->trusted.key_pem.string();
  }

  kq::protocol::CompatibilityTuple tuple;
  tuple.world = *world;
  tuple.realm_namespace = *realm_namespace;
  tuple.content_identity = *content;

  ServerOptions options;
  options.chain_pem = chain;
  options.key_pem = key;
  options.respond = compatibility_responder(tuple, fault);
  options.reply_delay = std::chrono::milliseconds(*delay_ms);
  options.port = static_cast<std::uint16_t>(*port);

  // When start returns, the socket is bound and the server thread exists, so a client may connect
  // as soon as it reads the line printed below.
  auto server = RealmServer::start(std::move(options));
  if (!server) {
    std::fprintf(stderr, "realm-server: %s\n", server.error().text().c_str());
    return 1;
  }
  std::printf("listening %s\n", (*server)->address().c_str());
  // Standard output to a pipe is buffered in full, so without the flush a waiting parent process
  // would see the address only when the program exits.
  std::fflush(stdout);
  // The server works on its own thread while this one sleeps. Returning destroys it, which stops
  // the loop and joins the thread.
  std::this_thread::sleep_for(std::chrono::seconds(*seconds));
  return 0;
}
