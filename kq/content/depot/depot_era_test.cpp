/*
 * Runs the depot era against a generated pack written to temporary directories. One group of cases
 * admits the pack and compares the resulting set with its predecessor; the others change one thing
 * in the descriptor, the predecessor or a pinned file and compare the refusal text. Those texts
 * also fix the order of the checks, because an earlier check hides the later ones. The pack is
 * built once and shared, so a case that alters it works on a copy.
 */
#include "kq/content/depot/depot_era.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "kq/base/hex.h"
#include "kq/base/sha256.h"
#include "kq/content/chain/content_era.h"
#include "kq/content/chain/era_test_support.h"
#include "kq/content/depot/depot_test_chain.h"
#include "kq/platform/temp_dir.h"

namespace kq::content::depot {
namespace {

namespace pack = kq::content_pack;
using platform::testing::TempDir;
using content::testing::outcome;

// Built on first use and kept for the whole run; callers get a const reference and must copy it
// before changing anything.
const pack::DepotBase& built() {
  static const pack::DepotBase base = testing::depot_pack();
  return base;
}

void write(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string descriptor(const pack::Pack& p) { return pack::find_file(p, "depot-era.json")->bytes; }

// The descriptor with the member `key` replaced by `value` (a JSON text).
std::string with_member(const std::string& text, std::string_view key, const std::string& value) {
  // Parses and writes the document again, so its layout may differ from the input. A key the
  // document lacks is added, which the undeclared key case relies on.
  json::Value v = json::parse_value(text).value();
  v.set(std::string(key), json::parse_value(value).value());
  return json::write_value(v);
}

TEST(DepotEra, AdmittedOverTheResupplyScene) {
  TempDir dir;
  ASSERT_TRUE(pack::write_pack(dir.path(), built().pack));
  // Admitted separately to have the set below for comparison; its solid count is the offset the
  // contact indices are checked against.
  const ContentSet before = testing::admit_resupply_scene(dir.path(), built()).value();
  const auto set = testing::admit_depot(dir.path(), built());
  ASSERT_TRUE(set) << set.error().text();

  EXPECT_EQ(hex_lower(set->current_identity), pack::pack_identity(built().pack));
  EXPECT_EQ(set->pack_root, std::filesystem::canonical(dir.path()));
  EXPECT_EQ(set->manifest.placements.size(), 154u);
  // The additions bring 2110 solids, so the largest contact position, 2102, still lies within
  // them.
  EXPECT_EQ(set->physical.solids.size(), before.physical.solids.size() + 2110);
  const ResupplyPart& resupply = *set->workday->resupply_part;
  ASSERT_TRUE(resupply.depot_record);
  const LoadedDepot& depot = *resupply.depot_record;
  EXPECT_EQ(resupply.depot, std::optional<Identity>(set->current_identity));
  EXPECT_EQ(depot.identity, set->current_identity);
  EXPECT_EQ(depot.predecessor_identity, before.current_identity);
  EXPECT_EQ(hex_lower(depot.physical_identity), set->manifest.physical.sha256);
  // The record holds its own copy of the physical data, taken before the scene is moved into the
  // set.
  EXPECT_EQ(depot.physical, set->physical);
  EXPECT_EQ(depot.terms.capacity, 24);
  const std::uint64_t n = before.physical.solids.size();
  EXPECT_EQ(depot.contact_solids,
            (std::vector<std::vector<std::uint64_t>>{{1970 + n, 1982 + n}, {2090 + n, 2102 + n}}));
  // The contact indices name the contact faces in the depot scene's own solids.
  EXPECT_EQ(depot.physical.solids[1970 + n][0], (Point{-28216, 829, 43290}));
  // What the depot keeps of the set below: the resupply scene's record and doors in force.
  EXPECT_EQ(resupply.scene_record->identity, before.current_identity);
  EXPECT_EQ(current_doors(*set->workday).doors.size(), 7u);
}

// The scene's directory, not the descriptor's, becomes the set's root.
TEST(DepotEra, ThePresentationsDirectoryBecomesThePackRoot) {
  TempDir dir;
  ASSERT_TRUE(pack::write_pack(dir.path(), built().pack));
  // The pack is written in both places because terms and additions are still found from the
  // descriptor's directory, while the moved presentation is loaded from scene/.
  ASSERT_TRUE(pack::write_pack(dir.path() / "scene", built().pack));
  const pack::PackFile& presentation = *pack::find_file(built().pack, "depot-presentation.json");
  // Only the path changes. The bytes stay the same, so the new pin describes the same content at
  // another place.
  pack::PackFile moved = presentation;
  moved.path = "scene/depot-presentation.json";
  write(dir.path() / "depot-era-2.json",
        with_member(descriptor(built().pack), "presentation", pack::pin_json(moved)) + "\n");
  const auto set = testing::admit_depot(dir.path(), built(), {}, "depot-era-2.json");
  ASSERT_TRUE(set) << set.error().text();
  EXPECT_EQ(set->pack_root, std::filesystem::canonical(dir.path() / "scene"));
}

TEST(DepotEra, DescriptorBoundsComeBeforeAnyFile) {
  // An empty directory: whatever the descriptor passes, its predecessor cannot be reserved.
  TempDir dir;
  const std::string text = descriptor(built().pack);
  // Changes just the size a pin states and leaves its other members alone.
  auto bytes_of = [&](std::string_view key, std::uint64_t bytes) {
    json::Value v = json::parse_value(text).value();
    json::Value pin = *v.find(key);
    pin.set("bytes", bytes);
    v.set(std::string(key), pin);
    return json::write_value(v);
  };
  struct Case {
    std::string name;
    std::string text;
    bool refused;
  };
  const std::vector<Case> cases = {
      {"schema of another version", with_member(text, "schema", "\"velquor.v4.depot-era/2\""), true},
      {"schema in upper case", with_member(text, "schema", "\"VELQUOR.v4.depot-era/1\""), true},
      {"presentation 131072", bytes_of("presentation", 131072), false},
      {"presentation 131073", bytes_of("presentation", 131073), true},
      {"terms 16384", bytes_of("terms", 16384), false},
      {"terms 16385", bytes_of("terms", 16385), true},
      {"additions 262144", bytes_of("additions", 262144), false},
      {"additions 262145", bytes_of("additions", 262145), true},
  };
  for (const auto& c : cases) {
    // Both kinds of case fail, so only the message tells them apart: a presentation of 131072
    // bytes gets past the descriptor and fails later, one of 131073 stops there.
    const auto result = check_depot_era(dir.path() / "depot-era.json", to_bytes(c.text), 0, false);
    ASSERT_FALSE(result) << c.name;
    if (c.refused) {
      EXPECT_EQ(result.error().text(), "depot descriptor reservation") << c.name;
    } else {
      EXPECT_NE(result.error().text(), "depot descriptor reservation") << c.name;
    }
  }
  // A bare file name has an empty parent path, which gives no root directory to resolve the pins
  // against.
  EXPECT_EQ(outcome(check_depot_era("depot-era.json", to_bytes(text), 0, false)), "depot root");
}

TEST(DepotEra, Reading) {
  TempDir dir;
  ASSERT_TRUE(pack::write_pack(dir.path(), built().pack));
  const std::string text = descriptor(built().pack);
  const json::Value value = json::parse_value(text).value();
  // A record may also be written as an array of its values, without names. The order must then be
  // that of the field list declared for Era.
  json::Array values;
  for (const char* key : {"schema", "predecessor", "presentation", "terms", "additions"}) {
    values.push_back(*value.find(key));
  }
  write(dir.path() / "depot-era-array.json", json::write_value(values));
  EXPECT_EQ(outcome(testing::admit_depot(dir.path(), built(), {}, "depot-era-array.json")), "admitted");

  // One array lacks the additions, the other repeats them as a sixth value: too few values and too
  // many are reported differently.
  json::Array four(values.begin(), values.end() - 1);
  json::Array six = values;
  six.push_back(values.back());
  const std::string terms = json::write_value(*value.find("terms"));
  struct Case {
    std::string name;
    std::string text;
    std::string error;
  };
  // The repeated key has to be spliced into the text, since setting a member replaces the one
  // already there. Cutting at the last brace drops the object's end, and the added text closes it
  // again.
  const std::vector<Case> cases = {
      {"four values", json::write_value(four), "invalid length 4"},
      {"six values", json::write_value(six), "trailing characters"},
      {"undeclared key", with_member(text, "routine", terms), "unknown field `routine`"},
      {"terms twice", text.substr(0, text.rfind('}')) + ",\"terms\":" + terms + "}", "duplicate field `terms`"},
  };
  for (const auto& c : cases) {
    // No x.json is written: the document comes from the bytes, and the path would only supply the
    // root directory.
    const std::string error = outcome(check_depot_era(dir.path() / "x.json", to_bytes(c.text), 0, false));
    EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
  }
}

TEST(DepotEra, PredecessorRules) {
  TempDir dir;
  ASSERT_TRUE(pack::write_pack(dir.path(), built().pack));
  // One flipped bit makes the set's identity differ from the pinned digest, which is refused
  // before the terms are read.
  EXPECT_EQ(outcome(testing::admit_depot(dir.path(), built(), [](ContentSet& s) { s.current_identity[3] ^= 1; })),
            "depot predecessor identity");
  // The resupply part stays, so the first requirement holds and the missing scene record is what
  // gets reported.
  EXPECT_EQ(outcome(testing::admit_depot(dir.path(), built(),
                                         [](ContentSet& s) { s.workday->resupply_part->scene_record.reset(); })),
            "depot requires corrected scene");
  // Without the part itself the check stops one step earlier, before it would look inside for the
  // scene record.
  EXPECT_EQ(outcome(testing::admit_depot(dir.path(), built(), [](ContentSet& s) { s.workday->resupply_part.reset(); })),
            "depot requires resupply");

  // A predecessor file changed after it was pinned fails its reservation before its era is read.
  std::ofstream(dir.path() / "resupply-scene.json", std::ios::binary | std::ios::app) << " ";
  // The added space makes the file one byte longer than its pin, so the refusal concerns its
  // length and not its digest.
  EXPECT_EQ(outcome(check_content_era(dir.path() / "depot-era.json", 0, false)), "asset length");
}

// The depot presentation with its doors pin naming `bytes`.
void pin_doors_at(pack::Pack& p, std::uint64_t bytes) {
  // The doors file is left as it is, so a changed size no longer matches it. At 458752 the pin
  // passes the bound and fails on the file's length; at 458753 the bound itself refuses it.
  json::Value presentation = json::parse_value(pack::find_file(p, "depot-presentation.json")->bytes).value();
  json::Value doors = *presentation.find("doors");
  doors.set("bytes", bytes);
  presentation.set("doors", doors);
  pack::replace_file(p, "depot-presentation.json", json::write_value(presentation));
}

TEST(DepotEra, TermsAdditionsAndDoors) {
  // An empty `text` means that the pack must be refused but the message is left open.
  struct Case {
    std::string name;
    std::function<void(pack::Pack&)> change;
    std::string removed;  // a file left out of the written pack
    std::string text;
  };
  // In the first case the additions file is missing as well. Getting the terms' message shows that
  // the terms are judged before the additions are opened.
  const std::vector<Case> cases = {
      {"other terms, the additions then not read",
       [](pack::Pack& p) { pack::replace_in_file(p, "depot/terms.json", "\"capacity\": 24", "\"capacity\": 25"); },
       "depot-additions.json", "depot receiving selection differs"},
      {"other additions",
       [](pack::Pack& p) { pack::replace_in_file(p, "depot-additions.json", "[[1970,1982]", "[[1970,1983]"); }, "",
       "depot receiving geometry differs"},
      {"doors pinned at 458752 bytes pass their bound",
       [](pack::Pack& p) { pin_doors_at(p, 458752); },
       "", "asset length"},
      {"doors pinned at 458753 bytes",
       [](pack::Pack& p) { pin_doors_at(p, 458753); },
       "", "depot doors reservation"},
      {"the presentation under another contract",
       [](pack::Pack& p) {
         pack::replace_in_file(p, "depot-presentation.json", "velquor.v4.depot-presentation/1",
                               "velquor.v4.resupply-presentation/1");
       },
       "", ""},
      {"a locker wall model of other bytes",
       [](pack::Pack& p) {
         const std::string& model = pack::locker_wall_model();
         const std::string path = "assets/" + hex_lower(sha256_digest(as_bytes(model))) + ".glb";
         std::string other = model;
         // The altered model keeps its length and stays under the name made from the original
         // digest, so the length check passes and the hash check refuses it.
         other[0] ^= 1;
         pack::put_file(p, path, other);
       },
       "", "asset hash"},
  };
  for (const auto& c : cases) {
    // A fresh copy for each case, so that one change does not carry over into the next.
    pack::DepotBase base = built();
    c.change(base.pack);
    TempDir dir;
    ASSERT_TRUE(pack::write_pack(dir.path(), base.pack));
    // Removed only after writing, so the pack's documents still pin the file that is now absent.
    if (!c.removed.empty()) std::filesystem::remove(dir.path() / c.removed);
    const std::string text = outcome(testing::admit_depot(dir.path(), base));
    if (c.text.empty()) {
      EXPECT_NE(text, "admitted") << c.name;
    } else {
      EXPECT_EQ(text, c.text) << c.name;
    }
  }
}

// The dispatcher hands a depot era document to the depot step, which walks its predecessor.
TEST(DepotEra, TheDispatcherRunsTheStep) {
  TempDir dir;
  ASSERT_TRUE(pack::write_pack(dir.path(), built().pack));
  // The expected message belongs to an era further down, so getting it shows that the depot step
  // was reached and went on to its predecessor.
  const auto result = check_content_era(dir.path() / "depot-era.json", 0, false);
  ASSERT_FALSE(result);  // the resupply era below stands on no hunt era in this pack
  EXPECT_EQ(result.error().text(), "resupply requires hunt predecessor");
  // The depot step asks for its predecessor at depth 23, and the walk meets the depth limit before
  // it gets to the refusal seen from depth 0.
  EXPECT_EQ(outcome(check_content_era(dir.path() / "depot-era.json", 22, false)), "content era depth")
      << "the predecessor walk is one level deeper";
}

}  // namespace
}  // namespace kq::content::depot
