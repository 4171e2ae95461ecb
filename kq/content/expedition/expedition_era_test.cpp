#include "kq/content/expedition/expedition_era.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <tuple>
#include <unistd.h>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "kq/base/hex.h"
#include "kq/base/sha256.h"
#include "kq/content/chain/content_closure.h"
#include "kq/content/chain/content_digest.h"
#include "kq/content/chain/content_era.h"
#include "kq/content/manifest/presentation_document.h"
#include "kq/content/notice/notice_selection.h"
#include "kq/json/value.h"
#include "tools/content-pack/art_pack.h"
#include "tools/content-pack/expedition_pack.h"

namespace kq::content::expedition {
namespace {

namespace fs = std::filesystem;
namespace cp = content_pack;
using ::testing::IsSubstring;

template <class T>
std::string text_of(const Result<T>& r) {
  return r ? "ok" : r.error().text();
}

std::string replaced(std::string text, std::string_view from, std::string_view to) {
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

const Built& built() {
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

Bytes read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return Bytes(text.begin(), text.end());
}

// The predecessor as the dispatcher gives it, changed by `edit`. Every variant of the pack holds
// the same chain below the expedition, so it is walked once; a later load still reserves the
// pinned document of its own directory against the pin before the walked set is taken.
Result<ContentSet> edited_predecessor(const fs::path& root, const FilePin& pin, std::uint8_t depth, bool full_load,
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
  static fs::path* directory_;
};

fs::path* ExpeditionEra::directory_ = nullptr;

TEST_F(ExpeditionEra, AdmitsTheReferenceExpedition) {
  const auto set = run(reference_dir(), sources(built().digests));
  ASSERT_TRUE(set) << set.error().text();
  const Digest era = sha256_digest(read_file(reference_dir() / "expedition-era.json"));
  EXPECT_EQ(set->current_identity, era);
  EXPECT_EQ(set->pack_root, fs::canonical(reference_dir()));
  EXPECT_EQ(set->manifest.placements.size(), 2075u);
  EXPECT_EQ(set->physical.solids.size(), 84887u);
  ASSERT_TRUE(set->workday && set->workday->expedition_part);
  const ExpeditionPart& part = *set->workday->expedition_part;
  EXPECT_EQ(part.identity, era);
  EXPECT_EQ(hex_text(part.pin), set->manifest.physical.sha256);
  EXPECT_EQ(hex_text(part.contract.predecessor_digest), built().digests.predecessor);
  EXPECT_EQ(part.contract.root, fs::canonical(reference_dir()));
  EXPECT_EQ(part.contract.physical.floors.size(), 18178u);
  EXPECT_EQ(part.contract.dialogue.name, "Oren Easthedge");
  EXPECT_FALSE(part.contract.definitions);
  EXPECT_FALSE(part.contract.definitions_bytes);
  EXPECT_EQ(set->workday->service.expedition_actor, 9u);
  ASSERT_TRUE(set->workday->notice_catalogue);
  EXPECT_EQ(set->workday->notice_catalogue->scene_sha256, built().notice.scene);
  // What the chain below left stays.
  EXPECT_TRUE(set->workday->recovery_part);
  EXPECT_EQ(set->equipment_catalogues.size(), 2u);
}

TEST_F(ExpeditionEra, PrivateFiles) {
  // With the flag the definitions are read, checked and kept as read.
  const auto full = run(reference_dir(), sources(built().digests), true);
  ASSERT_TRUE(full) << full.error().text();
  const Contract& contract = full->workday->expedition_part->contract;
  ASSERT_TRUE(contract.definitions && contract.definitions_bytes);
  EXPECT_EQ(*contract.definitions_bytes, file_text(built().pack, "expedition/definitions.json"));
  EXPECT_EQ(contract.definitions->arrival.next_lead, "caravan_manifest");

  // Without it the three private files need not be there; their pins still bind.
  fs::path without;
  const auto digests = variant("without-private", [](cp::Pack&) {}, without);
  for (const char* name : {"definitions.json", "source-contract.json", "selection.json"}) {
    fs::remove(without / "expedition" / name);
  }
  EXPECT_EQ(text_of(run(without, sources(digests))), "ok");
  EXPECT_PRED_FORMAT2(IsSubstring, "No such file", text_of(run(without, sources(digests), true)));

  // A definitions document that breaks the contract is refused only when it is read.
  fs::path late;
  const auto late_digests = variant("late-warden", [](cp::Pack& pack) {
    EXPECT_TRUE(cp::replace_in_file(pack, "expedition/definitions.json", "\"to_tick\":388800", "\"to_tick\":388801"));
  }, late);
  EXPECT_EQ(text_of(run(late, sources(late_digests))), "ok");
  EXPECT_EQ(text_of(run(late, sources(late_digests), true)), "selected Oren duty/contact contract");
}

TEST_F(ExpeditionEra, IdentityAndReservation) {
  constexpr auto kIdentity = "selected expedition component identity/reservation";
  // One added space: the document reads but is not the pinned one; nothing is opened.
  fs::path spaced;
  variant("spaced", [](cp::Pack&) {}, spaced);
  {
    std::ofstream out(spaced / "expedition-era.json", std::ios::app);
    out << ' ';
  }
  EXPECT_EQ(text_of(run(spaced, sources(built().digests))), kIdentity);
  EXPECT_EQ(predecessor_loads_, 0);
  // The pinned document under a path without a directory.
  EXPECT_EQ(text_of(check_expedition_era("expedition-era.json", read_file(reference_dir() / "expedition-era.json"), 0,
                                         false, sources(built().digests))),
            "expedition root");

  struct Case {
    const char* name;
    std::function<void(EraSources&)> edit;
  };
  const Case cases[] = {
      {"era", [](EraSources& s) { s.pins.era = s.pins.predecessor; }},
      {"predecessor", [](EraSources& s) { s.pins.predecessor = s.pins.era; }},
      {"presentation", [](EraSources& s) { s.pins.presentation = s.pins.era; }},
      {"definitions", [](EraSources& s) { s.pins.definitions = s.pins.era; }},
      {"appearance", [](EraSources& s) { s.pins.appearance = s.pins.era; }},
      {"dialogue", [](EraSources& s) { s.pins.dialogue = s.pins.era; }},
      {"source contract", [](EraSources& s) { s.pins.source_contract = s.pins.era; }},
      {"selection", [](EraSources& s) { s.pins.selection = s.pins.era; }},
  };
  for (const auto& c : cases) {
    EraSources s = sources(built().digests);
    c.edit(s);
    EXPECT_EQ(text_of(run(reference_dir(), s)), kIdentity) << c.name;
  }
  EXPECT_EQ(predecessor_loads_, 0);

  // The schema, and the array form of the document.
  const std::string era = file_text(built().pack, "expedition-era.json");
  json::Array elements;
  const json::Value parsed = *json::parse_value(era, {.sorted_keys = false});
  for (const auto& [key, value] : *parsed.as_object()) elements.push_back(value);
  const std::string as_array = json::write_value(json::Value(elements));
  elements.pop_back();
  const std::string seven = json::write_value(json::Value(elements));
  for (const auto& [name, text, result] : std::vector<std::tuple<std::string, std::string, std::string>>{
           {"schema", replaced(era, "expedition-era/1", "expedition-era/2"), kIdentity},
           {"ninth key", replaced(era, "{\"schema\"", "{\"label\":1,\"schema\""), "unknown field `label`"},
           {"array form", as_array, "ok"},
           {"seven elements", seven, "invalid length 7, expected struct Era with 8 elements"}}) {
    EraSources s = sources(built().digests);
    const std::string digest = hex_lower(sha256_digest(as_bytes(text)));
    s.pins.era = digest;
    const auto r = check_expedition_era(reference_dir() / "expedition-era.json", Bytes(text.begin(), text.end()), 0,
                                        false, s);
    EXPECT_PRED_FORMAT2(IsSubstring, result, text_of(r)) << name;
  }
}

// The era document with one pin's `bytes` set to `bytes`, and its sources pinning that text.
std::string with_pin_bytes(std::string era, std::string_view pin, std::uint64_t bytes) {
  const std::string key = "\"" + std::string(pin) + "\":{";
  const auto at = era.find("\"bytes\":", era.find(key));
  const auto end = era.find('}', at);
  return era.replace(at, end - at, "\"bytes\":" + std::to_string(bytes));
}

TEST_F(ExpeditionEra, PinBoundsOfEveryPin) {
  constexpr auto kIdentity = "selected expedition component identity/reservation";
  struct Case {
    const char* pin;
    std::uint64_t bound;
    std::string at_bound;  // what the step answers for a pin of exactly the bound
  };
  const Case cases[] = {
      // Read on the way: the bound passes and the file's length is then tested.
      {"presentation", 1048576, "asset length"},
      {"appearance", 16384, "asset length"},
      // Private files: bound-tested, never opened without the flag.
      {"definitions", 65536, "ok"},
      {"source_contract", 65536, "ok"},
      {"selection", 524288, "ok"},
  };
  const std::string era = file_text(built().pack, "expedition-era.json");
  for (const auto& c : cases) {
    for (const std::uint64_t bytes : {c.bound, c.bound + 1}) {
      const std::string text = with_pin_bytes(era, c.pin, bytes);
      EraSources s = sources(built().digests);
      const std::string digest = hex_lower(sha256_digest(as_bytes(text)));
      s.pins.era = digest;
      const auto r = check_expedition_era(reference_dir() / "expedition-era.json", Bytes(text.begin(), text.end()), 0,
                                          false, s);
      EXPECT_EQ(text_of(r), bytes == c.bound ? c.at_bound : kIdentity) << c.pin << " " << bytes;
    }
  }
}

TEST_F(ExpeditionEra, DialogueFilePaddedToItsBound) {
  // The dialogue padded with white space to its bound passes; one byte more fails before the
  // file is opened.
  for (const auto& [size, result] :
       std::vector<std::pair<std::size_t, std::string>>{{16384, "ok"}, {16385, "selected expedition component identity/reservation"}}) {
    fs::path dir;
    const auto digests = variant("dialogue-" + std::to_string(size), [size](cp::Pack& pack) {
      for (auto& file : pack.files) {
        if (file.path == "expedition/dialogue.json") file.bytes.resize(size, ' ');
      }
    }, dir);
    EXPECT_EQ(text_of(run(dir, sources(digests))), result) << size;
  }
}

TEST_F(ExpeditionEra, ScenePredecessor) {
  struct Case {
    const char* name;
    PredecessorEdit edit;
    std::string result;
  };
  const Case cases[] = {
      {"no workday", {.workday = false}, "expedition requires played workday"},
      {"an expedition below", {.expedition = true}, "expedition changed retained scene or selected addition"},
      // The notice board's scene is not the current one, and nothing leads back to it.
      {"no recovery scene", {.recovery_scene = false}, "notice current physical identity/body"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text_of(run(reference_dir(), sources(built().digests, c.edit))), c.result) << c.name;
  }
}

// The compact text of the member `key` of the document at `path` of the reference pack.
std::string member_text(std::string_view path, std::string_view key) {
  const json::Value document = *json::parse_value(cp::find_file(built().pack, path)->bytes, {.sorted_keys = false});
  return json::write_value(*document.find(key));
}

TEST_F(ExpeditionEra, SceneChanges) {
  constexpr auto kRetained = "expedition changed retained scene or selected addition";
  constexpr auto kMeaning = "expedition changed original scene meaning";
  struct Case {
    const char* name;
    std::function<void(cp::Pack&)> edit;
    std::string result;
  };
  const auto presentation = [](std::string_view from, std::string_view to) {
    return [from = std::string(from), to = std::string(to)](cp::Pack& pack) {
      for (auto& file : pack.files) {
        if (file.path == "expedition-presentation.json") file.bytes = replaced(file.bytes, from, to);
      }
    };
  };
  const auto physical = [](std::string_view from, std::string_view to) {
    return [from = std::string(from), to = std::string(to)](cp::Pack& pack) {
      EXPECT_TRUE(cp::replace_in_file(pack, "expedition/physical.json", from, to)) << from;
    };
  };
  const json::Value scene_physical =
      *json::parse_value(cp::find_file(built().pack, "expedition/physical.json")->bytes, {.sorted_keys = false});
  // The first retained solid, one millimetre higher at its last corner.
  const std::string solid = json::write_value((*scene_physical.find("solids")->as_array())[0]);
  const std::string raised_solid = [&] {
    const auto at = solid.find_last_of(',') + 1;
    return solid.substr(0, at) + std::to_string(std::stoi(solid.substr(at)) + 1) + "]]";
  }();
  const std::string north = "\"north\":" + json::write_value(*scene_physical.find("domain")->find("north"));
  const std::string scene = member_text("expedition-presentation.json", "scene");
  // The pins as the presentation writes them.
  const std::string doors = member_text("expedition-presentation.json", "doors");
  const std::string doors_path = *json::parse_value(doors)->find("path")->as_text();
  const std::string body = member_text("expedition-presentation.json", "body");
  const json::Value assets = *json::parse_value(member_text("expedition-presentation.json", "assets"),
                                                {.sorted_keys = false});
  const Case cases[] = {
      {"retained placement's asset", presentation("\"asset\":\"cottage\"", "\"asset\":\"door\""), kRetained},
      {"added placement without render faces",
       presentation(",\"render_faces\":[{\"node\":0,\"mesh\":0,\"primitive\":0,\"ranges\":[[0,11]]}]", ""), kRetained},
      {"clips only", presentation("\"Idle\",\"Walk\"", "\"Walk\",\"Idle\""), kMeaning},
      {"scene name", presentation("\"scene\":" + scene, "\"scene\":\"cloverhollox\""), kMeaning},
      {"east bound a millimetre short", physical("968000", "967999"), kRetained},
      {"retained solid", physical(solid, raised_solid), kRetained},
      {"north bound", physical(north, north.substr(0, north.size() - 1) + "1]"), kRetained},
      {"a retained asset of other content",
       presentation("\"cottage\":" + json::write_value(*assets.find("cottage")),
                    "\"cottage\":" + json::write_value(*assets.find("notice_board"))),
       kRetained},
      {"body of other content",
       [body](cp::Pack& pack) {
         const std::string other = cp::pin_json(cp::put_file(pack, "expedition/body.bin", cp::model_bytes(77, 4096)));
         EXPECT_TRUE(cp::replace_in_file(pack, "expedition-presentation.json", "\"body\":" + body, "\"body\":" + other));
       },
       kRetained},
      {"doors of other geometry",
       [doors, doors_path](cp::Pack& pack) {
         std::string text = cp::find_file(pack, doors_path)->bytes;
         text.replace(text.find("[900,0,0]"), 9, "[901,0,0]");
         const std::string other = cp::pin_json(cp::put_file(pack, "expedition/doors.json", text));
         EXPECT_TRUE(cp::replace_in_file(pack, "expedition-presentation.json", "\"doors\":" + doors, "\"doors\":" + other));
       },
       kRetained},
      {"walking speed", physical("\"walk_mm_s\":1400", "\"walk_mm_s\":1500"), kMeaning},
  };
  int n = 0;
  for (const auto& c : cases) {
    fs::path dir;
    const auto digests = variant("scene-" + std::to_string(n++), c.edit, dir);
    EXPECT_EQ(text_of(run(dir, sources(digests))), c.result) << c.name;
  }
}

TEST_F(ExpeditionEra, WardenDocuments) {
  struct Case {
    const char* name;
    std::string path;
    std::string from;
    std::string to;
    std::string result;
  };
  const Case cases[] = {
      {"appearance pose", "expedition-appearance.json", "TwoHandIdle", "OneHandIdle", "selected Oren appearance"},
      {"dialogue name", "expedition/dialogue.json", "Oren Easthedge", "Oren Eastgate", "selected bounded guard copy"},
      {"dialogue unreadable", "expedition/dialogue.json", "\"actor\":9", "\"actor\":-", "invalid"},
  };
  int n = 0;
  for (const auto& c : cases) {
    fs::path dir;
    const auto digests = variant("warden-" + std::to_string(n++), [&](cp::Pack& pack) {
      for (auto& file : pack.files) {
        if (file.path == c.path) file.bytes = replaced(file.bytes, c.from, c.to);
      }
    }, dir);
    EXPECT_PRED_FORMAT2(IsSubstring, c.result, text_of(run(dir, sources(digests)))) << c.name;
  }
  // A module file that is not the pinned one.
  fs::path dir;
  const auto digests = variant("module", [](cp::Pack&) {}, dir);
  {
    std::ofstream out(dir / "expedition/oren/module-3.bin", std::ios::binary | std::ios::app);
    out << 'x';
  }
  EXPECT_EQ(text_of(run(dir, sources(digests))), "asset length");
}

TEST_F(ExpeditionEra, ClosureSelectsTheCatalogueForTheExpedition) {
  const EraSources s = sources(built().digests);
  auto set = run(reference_dir(), s);
  ASSERT_TRUE(set) << set.error().text();
  set->workday->notice_catalogue.reset();
  const std::string_view selectable[] = {built().digests.era};
  const std::string pin = hex_lower(sha256_digest(as_bytes(built().catalogue)));
  const NoticeSources notices{built().catalogue, pin, selectable, s.notice_pins};
  EmbeddedDocuments documents(EmbeddedDocuments::compiled_texts());
  const auto admitted = check_closure_rules(documents, notices, *set);
  ASSERT_TRUE(admitted) << admitted.error().text();
  EXPECT_TRUE(admitted->workday->notice_catalogue);

  // The placement check really runs: a board that moved is refused.
  ContentSet moved = *set;
  for (auto& placement : moved.manifest.placements) {
    if (placement.id == cp::kNoticeBoardId) placement.position[0] += 1.0F;
  }
  EXPECT_EQ(text_of(check_closure_rules(documents, notices, moved)), "notice scene placement differs");
}

// An art section is checked only inside an expedition presentation, so the scene below cannot
// hold one, and the expedition may change no member of that scene but its assets, placements
// and rows: a section sound under its own check is still no addition.
TEST_F(ExpeditionEra, AnArtSectionIsNoAddition) {
  fs::path dir;
  const auto digests = variant("art", [](cp::Pack& pack) {
    const std::string section = cp::reference_needs_art(pack);
    std::string text = cp::find_file(pack, "expedition-presentation.json")->bytes;
    text.insert(text.rfind('}'), ",\"needs\":" + section);
    cp::put_file(pack, "expedition-presentation.json", text);
  }, dir);
  EXPECT_EQ(text_of(run(dir, sources(digests))), "expedition changed original scene meaning");
}

TEST_F(ExpeditionEra, DispatcherSelectsTheStep) {
  // The program's pins are the builder's: the dispatcher runs the step over the chain below.
  const auto set = check_content_era(reference_dir() / "expedition-era.json", 0, false);
  ASSERT_TRUE(set) << set.error().text();
  EXPECT_TRUE(set->workday->expedition_part);
  const Pins compiled = compiled_expedition_pins();
  const cp::ExpeditionDigests& d = built().digests;
  for (auto [pin, digest] : {std::pair{compiled.era, &d.era}, {compiled.predecessor, &d.predecessor},
                             {compiled.presentation, &d.presentation}, {compiled.source_contract, &d.source_contract},
                             {compiled.definitions, &d.definitions}, {compiled.appearance, &d.appearance},
                             {compiled.dialogue, &d.dialogue}, {compiled.selection, &d.selection},
                             {compiled.producer, &d.producer}}) {
    EXPECT_EQ(pin, *digest);
  }
  // The compiled-in catalogue names the scene, its physical record and the board model.
  EXPECT_EQ(compiled_notice_catalogue_text(), built().catalogue);
  EXPECT_EQ(compiled_notice_pins().scene_sha256, built().notice.scene);
  EXPECT_EQ(compiled_notice_pins().physical_sha256, built().notice.physical);
  EXPECT_EQ(compiled_notice_pins().model_sha256, built().notice.model);
}

}  // namespace
}  // namespace kq::content::expedition
