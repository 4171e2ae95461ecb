// realm-exchange: one compatibility exchange from the command line, against a realm server on
// 127.0.0.1 (the test realm server, for trying the client by hand and for the wire capture).
//
//   realm-exchange --address 127.0.0.1:PORT --server-name NAME --certificate CA.der
//                  --world W --namespace HEX64 --content HEX64
//
// The certificate is pinned by its own digest. Prints "compatible" or the error text.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "kq/base/hex.h"
#include "kq/base/sha256.h"
#include "kq/platform/public_file.h"
#include "kq/release/package/compatibility.h"

int main(int argc, char** argv) {
  std::map<std::string, std::string> args;
  for (int i = 1; i + 1 < argc; i += 2) args[argv[i]] = argv[i + 1];
  for (const char* required :
       {"--address", "--server-name", "--certificate", "--world", "--namespace", "--content"}) {
    if (!args.contains(required)) {
      std::fprintf(stderr, "realm-exchange: missing %s\n", required);
      return 2;
    }
  }
  auto certificate = kq::platform::read_public_file(args["--certificate"], 65536);
  if (!certificate) {
    std::fprintf(stderr, "realm-exchange: %s\n", certificate.error().text().c_str());
    return 1;
  }
  kq::release::package::RealmTarget target{args["--address"], args["--server-name"],
                                           args["--certificate"],
                                           kq::hex_lower(kq::sha256_digest(*certificate))};
  kq::release::Manifest manifest;
  manifest.world = std::strtoull(args["--world"].c_str(), nullptr, 10);
  manifest.realm_namespace = args["--namespace"];
  manifest.content_identity = args["--content"];
  manifest.wire = 6;
  manifest.profile = 5;
  auto result = kq::release::package::probe_realm_compatibility(target, manifest);
  if (!result) {
    std::printf("%s\n", result.error().text().c_str());
    return 1;
  }
  std::printf("compatible\n");
  return 0;
}
