// The content walk's checks of a file rewritten within one second, as a file system that stamps
// whole seconds leaves it: the same device, inode, size and times before and after.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "kq/content/chain/era_test_support.h"
#include "kq/content/chain/file_pin.h"
#include "kq/content/chain/parse_ahead.h"
#include "kq/content/chain/pin_walk.h"
#include "kq/content/world/physical_rules.h"
#include "kq/json/value.h"
#include "kq/platform/same_second_test_support.h"
#include "kq/platform/temp_dir.h"
#include "tools/content-pack/content_pack.h"
#include "tools/content-pack/hunt_pack.h"

namespace kq::content::testing {

// Each walk checks a pinned file, which is then written with other bytes of its length within the
// same second and checked by a new walk: the small file is hashed on the walk's thread, the large
// one by its workers, from the bytes the walk reserved or from the file itself.
inline void expect_walks_see_same_second_changes(const std::filesystem::path& dir) {
  struct Case {
    const char* name;
    std::size_t size;
    bool reserve;  // the walk needs the bytes; else it only verifies the file
  };
  const Case cases[] = {
      {"4 KiB reserved", 4096, true},
      {"1 MiB reserved", 1 << 20, true},
      {"1 MiB verified", 1 << 20, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path file = dir / "pinned.bin";
    const std::string right = content_pack::model_bytes(21, c.size);
    std::string other = right;
    other[c.size / 2] ^= 1;
    const FilePin pin{"pinned.bin", content_pack::sha256_hex(right), right.size()};
    platform::testing::expect_same_second_changes_seen(
        right, other, [&](std::string_view bytes) { platform::testing::write_test_file(file, bytes); },
        [&] {
          PinWalk::Scope walk;
          if (c.reserve) return outcome(walk.finish(reserve_pinned_asset(dir, pin)));
          return outcome(walk.finish(verify_pinned_asset(dir, pin)));
        },
        "admitted", "asset hash");
  }
  // Within one walk: the file is reserved (its body left to the walk's workers), rewritten within
  // the same second and pinned again. The second pin is judged on the bytes the file holds then,
  // never joined to the first pin's read of what looks like the same state.
  const std::filesystem::path file = dir / "pinned twice.bin";
  const std::string right = content_pack::model_bytes(22, 1 << 20);
  std::string other = right;
  other[right.size() / 2] ^= 1;
  const FilePin first{"pinned twice.bin", content_pack::sha256_hex(right), right.size()};
  const FilePin second_right = first;
  const FilePin second_other{"pinned twice.bin", content_pack::sha256_hex(other), other.size()};
  for (const bool pin_other : {false, true}) {
    SCOPED_TRACE(pin_other ? "then pinned as the bytes it holds" : "then pinned as the bytes it held");
    const std::string verdict = platform::testing::within_one_second([&] {
      platform::testing::write_test_file(file, right);
      PinWalk::Scope walk;
      const Result<Bytes> reserved = reserve_pinned_asset(dir, first);
      if (!reserved) return outcome(walk.finish(reserved));
      platform::testing::write_test_file(file, other);
      return outcome(walk.finish(verify_pinned_asset(dir, pin_other ? second_other : second_right)));
    });
    EXPECT_EQ(verdict, pin_other ? "admitted" : "asset hash");
  }
}

// A scene's physical record is read ahead, then written with other bytes of its length within
// the same second, then reserved by the walk: the walk takes the bytes read ahead only for a
// file whose state stands for them, so it judges the bytes the file holds now.
inline void expect_read_ahead_sees_same_second_changes(const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  const content_pack::Pack built = content_pack::reference_hunt_pack();
  ASSERT_TRUE(content_pack::write_pack(dir, built));
  const fs::path era_root = fs::canonical(dir / fs::path(built.root).parent_path());
  const auto era = json::parse_value(content_pack::find_file(built, built.root)->bytes);
  ASSERT_TRUE(era.has_value());
  const FilePin presentation = *file_pin_from_value(*era->find("presentation"));
  const fs::path scene_root = fs::canonical(era_root / presentation.path).parent_path();
  const fs::path record = fs::canonical(dir / "hunt/physical.json");
  const std::string right = *platform::testing::read_test_file(record);
  std::string other = right;
  other[other.size() / 2] ^= 1;
  const FilePin pin{fs::relative(record, scene_root).string(), content_pack::sha256_hex(right), right.size()};
  for (const bool right_first : {true, false}) {
    SCOPED_TRACE(right_first ? "the right bytes read ahead, then others" : "other bytes read ahead, then the right ones");
    const std::string verdict = platform::testing::within_one_second([&] {
      platform::testing::write_test_file(record, right_first ? right : other);
      ParseAhead::Scope scope;
      ParseAhead* ahead = ParseAhead::current();
      EXPECT_NE(ahead, nullptr);
      if (ahead == nullptr) return std::string("no read-ahead");
      ahead->scene(era_root, presentation, SceneDocument::manifest);
      ahead->settle();
      platform::testing::write_test_file(record, right_first ? other : right);
      return outcome(reserve_physical_record(scene_root, pin));
    });
    EXPECT_EQ(verdict, right_first ? "asset hash" : "admitted");
  }
}

}  // namespace kq::content::testing
