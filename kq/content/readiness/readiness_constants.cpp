/*
 * Gathers the separate compiled-in constants into one constexpr record and hands out a reference
 * to it, which stays valid for the whole run because the record has static storage.
 */
#include "kq/content/readiness/readiness_constants.h"

#include "kq/content/readiness/approved_readiness_content.h"

namespace kq::content::readiness {

const ApprovedContent& approved_content() {
  static constexpr ApprovedContent kApproved = {
      .predecessor_sha256 = kApprovedPredecessorSha256,
      .fitted_ancestor_sha256 = kApprovedFittedAncestorSha256,
      .rules_proof_bytes = kRulesProofBytes,
      .rules_proof_sha256 = kRulesProofSha256,
      .constructor_bytes = kConstructorBytes,
      .constructor_sha256 = kConstructorSha256,
  };
  return kApproved;
}

}  // namespace kq::content::readiness
