// The fixture of the expedition era tests: the reference expedition, built and written once,
// variants of it in directories of their own, and the era step run over them.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "kq/base/hex.h"
#include "kq/base/sha256.h"
#include "kq/content/chain/content_closure.h"
#include "kq/content/chain/content_digest.h"
#include "kq/content/chain/content_era.h"
#include "kq/content/expedition/expedition_era.h"
#include "kq/content/manifest/presentation_document.h"
#include "kq/content/notice/notice_selection.h"
#include "kq/json/value.h"
#include "tools/content-pack/art_pack.h"
#include "tools/content-pack/expedition_pack.h"

namespace kq::content::expedition::testing {

namespace fs = std::filesystem;
namespace cp = content_pack;
template <class T>
inline std::string text_of(const Result<T>& r) {
  return r ? "ok" : r.error().text();
}

inline std::string replaced(std::string text, std::string_view from, std::string_view to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The reference expedition over the reference recovery scene, built once.
struct Built {
  cp::Pack pack;
  cp::SceneFiles scene;
  cp::ExpeditionDigests digests;
  cp::NoticeSceneDigests notice;
  // The catalogue naming the builder's scene (the compiled-in one, when the two agree).
  std::string catalogue;
};

inline const Built& built() {
  static const Built b = [] {
    cp::ReferenceExpedition reference = cp::reference_expedition();
    Built b{std::move(reference.pack), reference.scene, reference.digests, reference.notice, {}};
    const NoticePins compiled = compiled_notice_pins();
    std::string text(compiled_notice_catalogue_text());
    text = replaced(text, compiled.scene_sha256, b.notice.scene);
    text = replaced(text, compiled.physical_sha256, b.notice.physical);
    text = replaced(text, compiled.model_sha256, b.notice.model);
    b.catalogue = text;
    return b;
  }();
  return b;
}

// What a test may change of the predecessor the chain below gives.
struct PredecessorEdit {
  bool workday = true;
  bool recovery_scene = true;
  bool expedition = false;
};

inline Bytes read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return Bytes(text.begin(), text.end());
}

// The predecessor as the dispatcher gives it, changed by `edit`. Every variant of the pack holds
// the same chain below the expedition, so it is walked once; a later load still reserves the
// pinned document of its own directory against the pin before the walked set is taken.
inline Result<ContentSet> edited_predecessor(const fs::path& root, const FilePin& pin, std::uint8_t depth, bool full_load,
                                      const PredecessorEdit& edit) {
  static std::map<std::tuple<std::string, std::uint8_t, bool>, ContentSet> walked;
  const auto key = std::tuple{pin.sha256, depth, full_load};
  auto found = walked.find(key);
  if (found == walked.end()) {
    found = walked.emplace(key, KQ_TRY(check_pinned_predecessor(root, pin, depth, full_load))).first;
  } else {
    KQ_TRY(reserve_pinned_asset(root, pin));
  }
  ContentSet set = found->second;
  if (!edit.recovery_scene) set.workday->recovery_part->scene.reset();
  if (edit.expedition) set.workday->expedition_part.emplace();
  if (!edit.workday) set.workday.reset();
  return set;
}

class ExpeditionEra : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    directory_ = new fs::path(fs::temp_directory_path() / ("expedition-era-" + std::to_string(::getpid())));
    fs::remove_all(*directory_);
    ASSERT_TRUE(cp::write_pack(*directory_ / "reference", built().pack));
  }
  static void TearDownTestSuite() {
    fs::remove_all(*directory_);
    delete directory_;
  }

  static fs::path reference_dir() { return *directory_ / "reference"; }

  // A copy of the reference pack changed by `edit` (which rewrites the era document when it
  // needs to), written to a directory of its own. Gives the digests of the era written.
  static cp::ExpeditionDigests variant(std::string_view name, const std::function<void(cp::Pack&)>& edit,
                                       fs::path& dir) {
    cp::Pack pack = built().pack;
    edit(pack);
    const cp::ExpeditionDigests digests = cp::write_expedition_era(pack, built().scene);
    dir = *directory_ / name;
    EXPECT_TRUE(cp::write_pack(dir, pack));
    return digests;
  }

  static std::string file_text(const cp::Pack& pack, std::string_view path) { return cp::find_file(pack, path)->bytes; }

  EraSources sources(const cp::ExpeditionDigests& d, PredecessorEdit edit = {}) {
    pins_ = std::make_shared<cp::ExpeditionDigests>(d);
    EraSources s;
    s.pins = {pins_->era,      pins_->predecessor,     pins_->presentation, pins_->definitions, pins_->appearance,
              pins_->dialogue, pins_->source_contract, pins_->selection,    pins_->producer};
    s.definitions.pins = s.pins;
    s.notice_catalogue = built().catalogue;
    s.definitions.notice_catalogue = built().catalogue;
    s.notice_pins = {compiled_notice_pins().producer_sha256, built().notice.scene, built().notice.physical,
                     built().notice.model};
    s.definitions.notice_pins = s.notice_pins;
    s.load_predecessor = [this, edit](const fs::path& root, const FilePin& pin, std::uint8_t depth, bool full_load) {
      ++predecessor_loads_;
      return edited_predecessor(root, pin, depth, full_load, edit);
    };
    return s;
  }

  static Result<ContentSet> run(const fs::path& dir, const EraSources& s, bool full_load = false) {
    return check_expedition_era(dir / "expedition-era.json", read_file(dir / "expedition-era.json"), 0, full_load, s);
  }

  std::shared_ptr<cp::ExpeditionDigests> pins_;
  int predecessor_loads_ = 0;
  static inline fs::path* directory_ = nullptr;
};

}  // namespace kq::content::expedition::testing
