/*
 * Makes two separate test CAs and a server certificate from each by writing certtool templates and
 * running certtool through the shell. Each step reads files that earlier ones wrote, so the order
 * is fixed and the first failure ends the work.
 */
#include "tools/realm-server/test_pki.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace kq::realm_server {
namespace {

Status write_text(const std::filesystem::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) return fail("cannot write " + path.string());
  return ok();
}

// The tool's output is discarded, so the error names only the command. A missing certtool also
// ends here, as the shell then exits with a nonzero status.
Status run(const std::string& command) {
  std::string line = command + " >/dev/null 2>&1";
  if (std::system(line.c_str()) != 0) return fail("failed: " + command);
  return ok();
}

// The tag starts each file name, which lets both chains share one directory: "trusted-" and
// "ca.der" give trusted-ca.der.
Result<ServerChain> make_chain(const std::filesystem::path& dir, const std::string& tag,
                               std::string_view server_name) {
  auto at = [&](std::string_view name) { return (dir / (tag + std::string(name))).string(); };
  KQ_TRY(write_text(at("ca.tmpl"), "cn = \"Test Realm CA " + tag +
                                       "\"\nca\ncert_signing_key\nexpiration_days = 2\n"));
  KQ_TRY(write_text(at("leaf.tmpl"), "cn = \"" + std::string(server_name) + "\"\ndns_name = \"" +
                                         std::string(server_name) +
                                         "\"\nip_address = \"127.0.0.1\"\ntls_www_server\nsigning_key\nexpiration_days = 2\n"));
  KQ_TRY(run("certtool --generate-privkey --key-type=ecdsa --curve=secp256r1 --no-text --outfile " + at("ca.key")));
  KQ_TRY(run("certtool --generate-self-signed --load-privkey " + at("ca.key") + " --template " +
             at("ca.tmpl") + " --outfile " + at("ca.pem")));
  // The same CA certificate in binary form, for clients to pin.
  KQ_TRY(run("certtool --certificate-info --infile " + at("ca.pem") + " --outder --outfile " +
             at("ca.der")));
  KQ_TRY(run("certtool --generate-privkey --key-type=ecdsa --curve=secp256r1 --no-text --outfile " + at("leaf.key")));
  KQ_TRY(run("certtool --generate-certificate --load-privkey " + at("leaf.key") +
             " --load-ca-certificate " + at("ca.pem") + " --load-ca-privkey " + at("ca.key") +
             " --template " + at("leaf.tmpl") + " --outfile " + at("leaf.pem")));
  std::ifstream leaf(at("leaf.pem"), std::ios::binary), ca(at("ca.pem"), std::ios::binary);
  std::ostringstream chain;
  // TLS wants the server's own certificate first and its issuer after it.
  chain << leaf.rdbuf() << ca.rdbuf();
  KQ_TRY(write_text(at("chain.pem"), chain.str()));
  return ServerChain{at("ca.der"), at("chain.pem"), at("leaf.key")};
}

}  // namespace

Result<TestPki> make_test_pki(const std::filesystem::path& dir, std::string_view server_name) {
  TestPki pki;
  pki.trusted = KQ_TRY(make_chain(dir, "trusted-", server_name));
  pki.other = KQ_TRY(make_chain(dir, "other-", server_name));
  return pki;
}

}  // namespace kq::realm_server
