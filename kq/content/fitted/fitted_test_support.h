// Test helpers for the fitted weapon documents: editing a document through its generic value,
// and fitted eras on a short chain of their own, whatever base the program compiles in.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>

#include "kq/content/chain/content_era.h"
#include "kq/content/chain/era_test_support.h"
#include "kq/content/fitted/fitted_context.h"
#include "kq/content/fitted/fitted_weapon_era.h"
#include "kq/json/value.h"
#include "tools/content-pack/content_pack.h"
#include "tools/content-pack/fitted_pack.h"
#include "tools/content-pack/hunt_pack.h"

namespace kq::content::fitted::testing {

// The member at `path` (object keys, one after another); fails the test when one is missing.
inline json::Value& member(json::Value& value, std::initializer_list<std::string_view> path) {
  json::Value* at = &value;
  for (std::string_view key : path) {
    json::Object* object = at->as_object();
    json::Value* next = nullptr;
    if (object != nullptr) {
      for (auto& [name, v] : *object) {
        if (name == key) next = &v;
      }
    }
    EXPECT_NE(next, nullptr) << "no member " << key;
    if (next == nullptr) return value;
    at = next;
  }
  return *at;
}

inline json::Value parsed(std::string_view text) {
  auto value = json::parse_value(text);
  EXPECT_TRUE(value) << text;
  return value ? *value : json::Value();
}

// ---- fitted eras on the hunt era's chain ----
// The era tests stand their fitted eras on the hunt era's chain (seven documents, walked in well
// under a second) and hold them to a context whose stable base is its hunt era, so their tables
// do not walk the longer chain the program's stable base ends.

// The hunt era's chain, built once.
inline const content_pack::Pack& hunt_base_pack() {
  static const content_pack::Pack built = content_pack::reference_hunt_pack();
  return built;
}

// A fitted era of `generations` earlier generations (0: version 1) on the hunt era.
inline content_pack::Pack hunt_fitted_pack(int generations = 2) {
  content_pack::Pack built = hunt_base_pack();
  content_pack::add_fitted_era(built, generations);
  return built;
}

// The hunt era document, and the context that makes it the stable base (the compiled contract).
inline const content_pack::PackFile& hunt_stable_base() {
  return *content_pack::find_file(hunt_base_pack(), hunt_base_pack().root);
}
inline const Context& hunt_context() {
  static const std::string sha256 = content_pack::sha256_hex(hunt_stable_base().bytes);
  static const Context context{sha256, hunt_stable_base().bytes.size(), nullptr};
  return context;
}

// The walk of a predecessor that holds fitted eras to the hunt context; every other era goes to
// the dispatcher.
inline Result<ContentSet> walk_hunt_fitted(PinnedFile file, std::uint8_t depth, bool full_load) {
  if (content::testing::selects_step(file, check_fitted_weapon_era)) {
    return check_fitted_weapon_era(file.path, std::move(file.bytes), depth, full_load, hunt_context(),
                                   walk_hunt_fitted);
  }
  return check_predecessor_era(std::move(file), depth, full_load);
}

}  // namespace kq::content::fitted::testing
