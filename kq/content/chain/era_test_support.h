// What the era step tests share: a built pack written to a fresh directory and walked there,
// and the outcome of a walk as one text.
#pragma once

#include <cstdint>
#include <string>

#include "kq/base/error.h"
#include "kq/content/chain/content_closure.h"
#include "kq/content/chain/content_era.h"
#include "kq/content/chain/content_set.h"
#include "kq/json/schema_peek.h"
#include "kq/platform/temp_dir.h"
#include "tools/content-pack/content_pack.h"

namespace kq::content::testing {

// "admitted", or the error's text.
template <class T>
std::string outcome(const Result<T>& result) {
  return result ? std::string("admitted") : result.error().text();
}

// `built` written to a fresh directory and its root document walked there by the dispatcher; a
// pack that cannot be written gives the writer's error.
inline Result<ContentSet> admit(const content_pack::Pack& built, std::uint8_t depth = 0, bool full_load = false) {
  platform::testing::TempDir dir;
  KQ_TRY(content_pack::write_pack(dir.path(), built));
  return check_content_era(dir / built.root, depth, full_load);
}

// The same, walked by the closure.
inline Result<ContentSet> admit_closure(const content_pack::Pack& built) {
  platform::testing::TempDir dir;
  KQ_TRY(content_pack::write_pack(dir.path(), built));
  return check_content_closure(dir / built.root);
}

// The outcome of `admit` with the flag clear, at depth 0.
inline std::string walk(const content_pack::Pack& built) { return outcome(admit(built)); }

// Whether the dispatcher hands `file` to `step`: a test's predecessor walk takes the documents of
// one step to that step with values of its own, and leaves the others to the dispatcher.
inline bool selects_step(const PinnedFile& file, EraStep step) {
  const auto schema = json::peek_schema(as_text(file.bytes));
  const EraTableEntry* entry = schema ? select_era_step(*schema) : nullptr;
  return entry != nullptr && entry->step == step;
}

}  // namespace kq::content::testing
