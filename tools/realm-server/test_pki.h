// Certificates for tests, made at test time by certtool: a test CA and a server certificate
// it issues for one DNS name, twice over (a second, unrelated CA issues the same name), so a
// test can present a chain the client does not trust.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "kq/base/error.h"

namespace kq::realm_server {

struct ServerChain {
  std::filesystem::path ca_der;     // the CA certificate, DER: what a client pins
  std::filesystem::path chain_pem;  // server certificate, then the CA
  std::filesystem::path key_pem;    // the server certificate's key
};

struct TestPki {
  ServerChain trusted;
  ServerChain other;  // another CA, the same server name
};

// Makes both chains under `dir` for the DNS name `server_name`.
Result<TestPki> make_test_pki(const std::filesystem::path& dir, std::string_view server_name);

}  // namespace kq::realm_server
