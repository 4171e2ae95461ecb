/*
 * Builds a small content pack on disk whose newest era is a traversal era, and checks what the
 * traversal step accepts, what it records and which refusal comes first. TraversalPack makes the
 * documents and a one-row identity table whose digests are computed from those same documents, so
 * a test starts from a matching pair and then breaks one side. The first test hands a prepared
 * predecessor straight to the scene check, while the others enter through check_traversal_era with
 * a table of their own or through the dispatcher.
 */
#include "kq/content/traversal/traversal_era.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "kq/base/hex.h"
#include "kq/content/chain/content_era.h"
#include "kq/content/chain/era_test_support.h"
#include "kq/platform/temp_dir.h"
#include "tools/content-pack/content_pack.h"

namespace kq::content::traversal {
namespace {

namespace pack = kq::content_pack;
using platform::testing::TempDir;
using content::testing::outcome;

// A traversal era over the workday era of the reference chain: its presentation is the workday
// presentation under the traversal scene's contract, nothing withdrawn or appended. Row 0 of
// the table the test builds names it, with the workday era as the chain root.
struct TraversalPack {
  pack::Pack built;
  std::string era_bytes;
  // The rows in `constants` hold string views into these strings, and so does each copy of
  // `constants` that a test changes. The TraversalPack must therefore outlive them all. The order
  // is era, predecessor, presentation, selection, physical.
  std::array<std::string, 5> pins;
  Constants constants{};
  EmbeddedDocuments documents{EmbeddedDocuments::compiled_texts()};

  explicit TraversalPack(std::string_view doors_pin_bytes = "") {
    built = pack::smallest_pack();
    pack::add_reference_equipment_eras(built);
    pack::add_workday_era(built);
    // Taken while the workday era is still the pack's root, since push_root below puts the
    // traversal era on top.
    const std::string predecessor = pack::pin_json(*pack::find_file(built, built.root));
    const pack::PackFile& physical_file = *pack::find_file(built, "workday/physical.json");
    const Physical physical = *read_physical(physical_file.bytes);
    std::string presentation = pack::find_file(built, "workday-presentation.json")->bytes;
    const std::string from = "\"velquor.v4.workday-presentation/1\"";
    // The quotes are part of the search, so only the whole schema text matches. If the workday
    // schema changes, find gives npos and replace throws instead of leaving the presentation as it
    // was.
    presentation.replace(presentation.find(from), from.size(), "\"velquor.v4.expedition-presentation/1\"");
    if (!doors_pin_bytes.empty()) {
      const std::string doors_pin = pack::pin_json(*pack::find_file(built, "workday/doors.json"));
      std::string changed = doors_pin;
      const auto at = changed.find("\"bytes\":");
      // Keeps the pin's path and digest and lies only about the length. The cut drops everything
      // after the key, so this relies on `bytes` being the pin's last member: "458752" gives a pin
      // that ends in "bytes":458752}.
      changed = changed.substr(0, at) + "\"bytes\":" + std::string(doors_pin_bytes) + "}";
      presentation.replace(presentation.find(doors_pin), doors_pin.size(), changed);
    }
    const pack::PackFile& presentation_file = pack::put_file(built, "traversal-presentation.json", presentation);
    // With nothing withdrawn and nothing appended, the totals have to equal the predecessor's own
    // row counts, so they are read from its physical record rather than written as numbers.
    const std::string selection =
        R"({"schema":"velquor.v4.traversal-selection/1","story":"E01","predecessor_physical_sha256":")" +
        pack::sha256_hex(physical_file.bytes) +
        R"(","withdrawn":{"floors":[],"solids":[]},"kept_solid":[],"appended":{"floors":0,"solids":0},)"
        R"("totals":{"floors":)" + std::to_string(physical.floors.size()) + R"(,"solids":)" +
        std::to_string(physical.solids.size()) + R"(},"sources":[],"provenance":[],"art_adopted":false})";
    const pack::PackFile& selection_file = pack::put_file(built, "traversal-selection.json", selection);
    era_bytes = R"({"schema":"velquor.v4.traversal-era/1","predecessor":)" + predecessor +
                R"(,"presentation":)" + pack::pin_json(presentation_file) + R"(,"selection":)" +
                pack::pin_json(selection_file) + "}";
    pack::push_root(built, "traversal-era.json", era_bytes);

    // Hashed last, after any change to the doors pin, so the row matches the altered presentation
    // as well and a doors test gets past the identity checks.
    pins = {pack::sha256_hex(era_bytes), pack::sha256_hex(pack::find_file(built, "workday-era.json")->bytes),
            pack::sha256_hex(presentation_file.bytes), pack::sha256_hex(selection_file.bytes),
            pack::sha256_hex(physical_file.bytes)};
    Identity& row = constants.rows[0];
    row.era_sha256 = pins[0];
    row.predecessor_sha256 = pins[1];
    row.presentation_sha256 = pins[2];
    row.selection_sha256 = pins[3];
    row.physical_sha256 = pins[4];
    row.floors = physical.floors.size();
    row.solids = physical.solids.size();
    row.max_assets = 1;
    row.placement_limit = 4;
  }
  Context context() { return {constants, documents}; }
};

TEST(TraversalEra, SceneOverAnExpeditionSetAdvancesIt) {
  TempDir dir;
  TraversalPack t;
  ASSERT_TRUE(pack::write_pack(dir.path(), t.built));
  // The expedition era is not built here: its set is the workday era's with the expedition slot.
  auto predecessor = check_content_era(dir / "workday-era.json", 1, false);
  ASSERT_TRUE(predecessor) << predecessor.error().text();
  // Copied out now because the set is moved into the scene check below, and the new record must
  // name this identity as its predecessor.
  const Digest before = predecessor->current_identity;
  predecessor->workday->expedition_part = ExpeditionPart{before, {}};
  // The traversal presentation carries the expedition schema, so the retained manifest must carry
  // it too or the comparison would see a change.
  predecessor->manifest.schema = "velquor.v4.expedition-presentation/1";
  const Era era = *read_traversal_era(t.era_bytes);
  // The resulting set's pack_root is compared with this path, and a temporary directory reached
  // through a symbolic link would differ from its canonical form.
  const auto root = std::filesystem::canonical(dir.path());
  const auto set = check_traversal_scene(std::move(*predecessor), root, era, as_bytes(t.era_bytes),
                                         t.constants.rows[0], t.context());
  ASSERT_TRUE(set) << set.error().text();
  EXPECT_EQ(hex_lower(set->current_identity), t.pins[0]);
  EXPECT_EQ(set->manifest.schema, "velquor.v4.expedition-presentation/1");
  EXPECT_EQ(set->pack_root, root);
  ASSERT_EQ(set->workday->era_records.size(), 1u);
  const EraRecord& record = set->workday->era_records.back();
  EXPECT_EQ(record.predecessor, before);
  EXPECT_EQ(record.identity, set->current_identity);
  EXPECT_EQ(hex_lower(record.pin), t.pins[4]);
  EXPECT_EQ(record.selection.story, "E01");
  // The doors did not change, so the workday's stay current.
  EXPECT_FALSE(record.doors.has_value());
  // Compares addresses, not contents: current_doors must give the workday's own object, not an
  // equal copy.
  EXPECT_EQ(&current_doors(*set->workday), &set->workday->doors);
}

TEST(TraversalEra, StepRulesBeforeTheComparison) {
  TempDir dir;
  TraversalPack t;
  ASSERT_TRUE(pack::write_pack(dir.path(), t.built));
  const auto path = dir / "traversal-era.json";
  // The document's bytes are passed separately from the path, so each case can alter them, or the
  // table, without writing the pack again.
  const auto step = [&](std::string bytes, Constants constants) {
    return outcome(check_traversal_era(path, Bytes(bytes.begin(), bytes.end()), 0, false,
                                       {constants, t.documents}));
  };
  // The workday era's set has no expedition slot, so the first era's comparison refuses it.
  EXPECT_EQ(step(t.era_bytes, t.constants), "traversal changed the retained presentation");
  // A trailing space leaves the JSON's meaning alone but changes its digest, so no row is found.
  EXPECT_EQ(step(t.era_bytes + " ", t.constants), "selected traversal identity/reservation");
  Constants other_physical = t.constants;
  // The selection's digest stands in for the physical one. It is well formed but belongs to
  // another file, so the identity checks pass and only the physical check refuses.
  other_physical.rows[0].physical_sha256 = t.pins[3];
  EXPECT_EQ(step(t.era_bytes, other_physical), "selected traversal physical");
  Constants other_predecessor = t.constants;
  // Here the era's own digest still finds its row, and the refusal comes from the predecessor that
  // the row names.
  other_predecessor.rows[0].predecessor_sha256 = t.pins[2];
  EXPECT_EQ(step(t.era_bytes, other_predecessor), "selected traversal identity/reservation");

  // A known identity whose presentation declares one byte more than the bound.
  std::string large = t.era_bytes;
  const std::string presentation_pin = pack::pin_json(*pack::find_file(t.built, "traversal-presentation.json"));
  // 1048577 is 1024 * 1024 + 1.
  std::string declared = presentation_pin.substr(0, presentation_pin.find("\"bytes\":")) + "\"bytes\":1048577}";
  large.replace(large.find(presentation_pin), presentation_pin.size(), declared);
  const std::string large_digest = pack::sha256_hex(large);
  Constants known = t.constants;
  // An unknown era digest is refused with the same text as an oversized presentation. Without this
  // line the case would still pass, but it would never reach the bound. The row keeps a view of
  // `large_digest`, which must stay alive through the call.
  known.rows[0].era_sha256 = large_digest;
  EXPECT_EQ(step(large, known), "selected traversal identity/reservation");

  // The dispatcher selects the step; the program's table admits none of these documents.
  EXPECT_EQ(outcome(check_content_era(path, 0, false)), "selected traversal identity/reservation");
}

// 458752 is 448 * 1024. At that value the declared size is within the reservation, and the load
// fails later because the real doors file has another length. One byte more is refused for the
// reservation itself, so the two messages show on which side of the bound each value falls.
TEST(TraversalEra, DoorsBound) {
  for (const auto& [bytes, expected] : std::vector<std::pair<std::string, std::string>>{
           {"458752", "asset length"}, {"458753", "traversal door reservation"}}) {
    TempDir dir;
    TraversalPack t(bytes);
    ASSERT_TRUE(pack::write_pack(dir.path(), t.built));
    const auto set = check_traversal_era(dir / "traversal-era.json",
                                         Bytes(t.era_bytes.begin(), t.era_bytes.end()), 0, false, t.context());
    EXPECT_EQ(outcome(set), expected) << bytes;
  }
}

}  // namespace
}  // namespace kq::content::traversal
