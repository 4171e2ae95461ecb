// The values the readiness rules were approved with: the predecessor and fitted ancestor the
// era must stand on, the rules proof it must cite and the constructor of its presentation.
#pragma once

#include <cstdint>
#include <string_view>

namespace kq::content::readiness {

// The definitions document in its canonical form: greatsword 4, crouch_up 60, prone_up 120,
// transfer 41, compact, with one line feed; the rules proof's definitions pin describes it.
inline constexpr std::string_view kApprovedClocksText =
    "{\"greatsword\":4,\"crouch_up\":60,\"prone_up\":120,\"transfer\":41}\n";

// Digest texts are 64 lower-case hexadecimal characters, compared exactly.
struct ApprovedContent {
  std::string_view predecessor_sha256;
  std::string_view fitted_ancestor_sha256;
  std::uint64_t rules_proof_bytes = 0;
  std::string_view rules_proof_sha256;
  std::uint64_t constructor_bytes = 0;
  std::string_view constructor_sha256;
};

// The compiled-in values, computed by the build from the reference content.
const ApprovedContent& approved_content();

}  // namespace kq::content::readiness
