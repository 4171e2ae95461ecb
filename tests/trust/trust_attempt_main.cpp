// One trust attempt as its own process, so that the restart tests start every attempt from
// trust.bin alone:
//   kq-trust-attempt <trust_dir> <root_file> <seed_dir> <target> <now_ms>
// Opens the trust store of <trust_dir> (creating it when absent), runs the seed form of the
// attempt and prints one line: "authorized <bytes> <sha256>" or "refused <error text>".
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kq/base/hex.h"
#include "kq/release/trust/trust_attempt.h"
#include "tests/trust/fixture_repository.h"

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: kq-trust-attempt <trust_dir> <root_file> <seed_dir> <target> <now_ms>\n");
    return 2;
  }
  namespace trust = kq::release::trust;
  const std::filesystem::path trust_dir = argv[1];
  const kq::Bytes root = kq::testing::read_bytes(argv[2]);
  auto owner = std::filesystem::exists(trust_dir) ? trust::load_trust_store(trust_dir, root)
                                                  : trust::save_trust_store(trust_dir, root);
  if (!owner) {
    std::printf("refused %s\n", owner.error().text().c_str());
    return 0;
  }
  auto authorization = trust::update_trust(argv[3], *owner, argv[4], std::strtoull(argv[5], nullptr, 10));
  if (!authorization) {
    std::printf("refused %s\n", authorization.error().text().c_str());
    return 0;
  }
  std::printf("authorized %llu %s\n", static_cast<unsigned long long>(authorization->bytes),
              kq::hex_lower(authorization->sha256).c_str());
  return 0;
}
