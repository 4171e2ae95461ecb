// Readiness eras on the hunt era's chain: a readiness era above the hunt chain's fitted era, the
// approved content that admits it, and the walk that holds the eras below to the hunt chain's
// values, whatever chain the program's approved content names.
#pragma once

#include <string>

#include "kq/content/chain/content_era.h"
#include "kq/content/fitted/fitted_test_support.h"
#include "kq/content/readiness/readiness_constants.h"
#include "kq/content/readiness/readiness_era.h"
#include "kq/platform/temp_dir.h"
#include "tools/content-pack/content_pack.h"
#include "tools/content-pack/readiness_pack.h"

namespace kq::content::readiness::testing {

// A readiness era above the hunt chain's fitted era of two earlier generations.
inline content_pack::Pack hunt_readiness_pack(const content_pack::ReadinessOptions& options = {}) {
  content_pack::Pack built = fitted::testing::hunt_fitted_pack();
  content_pack::add_readiness_era(built, options);
  return built;
}

// What the program's approved content is of the reference chain, of the hunt chain: its fitted
// era the approved predecessor, its hunt era the fitted ancestor, the rules proof on that fitted
// era.
inline const ApprovedContent& hunt_approved() {
  static const content_pack::Pack fitted = fitted::testing::hunt_fitted_pack();
  static const std::string predecessor = content_pack::pack_identity(fitted);
  static const std::string proof =
      content_pack::readiness_rules_proof(content_pack::pin_json(*content_pack::find_file(fitted, fitted.root)));
  static const std::string proof_sha256 = content_pack::sha256_hex(proof);
  static const std::string constructor = content_pack::readiness_constructor_bytes();
  static const std::string constructor_sha256 = content_pack::sha256_hex(constructor);
  static const ApprovedContent approved{
      .predecessor_sha256 = predecessor,
      .fitted_ancestor_sha256 = fitted::testing::hunt_context().stable_base_sha256,
      .rules_proof_bytes = proof.size(),
      .rules_proof_sha256 = proof_sha256,
      .constructor_bytes = constructor.size(),
      .constructor_sha256 = constructor_sha256,
  };
  return approved;
}

// The walk of a predecessor that holds readiness eras to the hunt chain's approved content and
// fitted eras to its context; every other era goes to the dispatcher.
inline Result<ContentSet> walk_hunt_readiness(PinnedFile file, std::uint8_t depth, bool full_load) {
  if (content::testing::selects_step(file, check_readiness_era)) {
    return check_readiness_era(file.path, std::move(file.bytes), depth, full_load, hunt_approved(),
                               walk_hunt_readiness);
  }
  return fitted::testing::walk_hunt_fitted(std::move(file), depth, full_load);
}

// The pack written to a fresh directory and its root document stepped there, against `approved`
// with the eras below held to the hunt chain's values.
inline Result<ContentSet> step_readiness(const content_pack::Pack& built, const ApprovedContent& approved,
                                         std::uint8_t depth = 0, bool full_load = false) {
  platform::testing::TempDir dir;
  KQ_TRY(content_pack::write_pack(dir.path(), built));
  return check_readiness_era(dir / built.root, to_bytes(content_pack::find_file(built, built.root)->bytes), depth,
                             full_load, approved, walk_hunt_readiness);
}

}  // namespace kq::content::readiness::testing
