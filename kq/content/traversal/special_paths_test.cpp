// The domino and Old Warrens paths of the traversal comparison.
#include <gtest/gtest.h>

#include "kq/content/traversal/special_paths_fixture.h"
#include "tools/content-pack/art_pack.h"

namespace kq::content::traversal {
namespace {

using namespace testing;

// ---- Old Warrens ----

void old_warrens(Chain& c) {
  // Every refusal case below calls this first and then spoils one thing, so the table works only
  // while this step is accepted. A new rule in the comparison has to be met here too, or the
  // refusals may come from the wrong check.
  c.selection.story = "E06-F03";
  // The counts match the two loops below. With the two floors and two solids of the Chain
  // predecessor, the new lists hold 843 floors and 3355 solids.
  c.selection.appended = {841, 3353};
  for (int i = 0; i < 841; ++i) c.after.physical.floors.push_back(flat(i, 500));
  for (int i = 0; i < 3353; ++i) c.after.physical.solids.push_back(flat(i, 600, 10));
  // Widening one bound from 1000 to 5000 is accepted, while the case that raises north[0] from
  // -1000 to -999 shrinks the domain and is refused.
  c.after.physical.domain.east[1] = 5000;
  std::string names;
  // The same sixteen names go into the placements, the assets and the provenance text. The first
  // is quoted without a comma and the others with one in front, giving "warrens.0","warrens.1" and
  // so on.
  for (int i = 0; i < 16; ++i) {
    const std::string name = "warrens." + std::to_string(i);
    c.after.manifest.placements.push_back(placement(name, name));
    c.after.manifest.assets[name] = pin(name);
    names += (i ? ",\"" : "\"") + name + "\"";
  }
  // The digest is written into the text now. The case of another packet changes c.packet and the
  // constant afterwards, so this text still carries the old digest and no longer matches.
  c.selection.provenance = value(R"([{"captain_home":{"placements":[)" + names + R"(],"packet_sha256":")" +
                                 c.packet + R"(","note":1}}])");
  // Called once the lists are final. A case that changes a count later has to call it again or
  // adjust the row by hand, as the cases for 840 floors and for one placement more do.
  c.fit_row();
}

// Many different changes end in this one text, so a case that expects it shows that the step
// refuses, not which condition did.
constexpr std::string_view kWarrensRows = "Old Warrens changed the retained scene or physical rows";

TEST(TraversalSpecialPaths, OldWarrens) {
  const Case cases[] = {
      {"the Old Warrens era", old_warrens, ""},
      {"not descended from the domino era",
       [](Chain& c) {
         old_warrens(c);
         // Chain gives ancestry_links and admitted_links the same pair, digest(16) to digest(30).
         // Emptying only the admitted list shows that a link merely present in the ancestry is not
         // enough.
         c.before.workday->admitted_links.clear();
       },
       kWarrensRows},
      {"another predecessor",
       [](Chain& c) {
         old_warrens(c);
         // eras[6] is digest(16), the domino era itself, while the set being followed is its
         // descendant digest(30), so the row now pins a set that is not the predecessor.
         c.constants.rows[7].predecessor_sha256 = c.eras[6];
       },
       kWarrensRows},
      {"art adopted", [](Chain& c) { old_warrens(c); c.selection.art_adopted = true; }, kWarrensRows},
      {"sources null", [](Chain& c) { old_warrens(c); c.selection.sources = json::Value(); }, kWarrensRows},
      {"a climb", [](Chain& c) { old_warrens(c); c.selection.climb = value("{}"); }, kWarrensRows},
      {"840 appended floors",
       [](Chain& c) {
         old_warrens(c);
         // The list and the selection agree on 840 and the row is fitted again, so the refusal
         // comes from the count itself and not from a mismatch between them.
         c.after.physical.floors.pop_back();
         c.selection.appended.floors = 840;
         c.fit_row();
       },
       kWarrensRows},
      {"a predecessor solid changed",
       [](Chain& c) { old_warrens(c); c.after.physical.solids[1][0][0] += 1; }, kWarrensRows},
      {"domain shrunk by a millimetre",
       [](Chain& c) { old_warrens(c); c.after.physical.domain.north[0] += 1; }, kWarrensRows},
      {"doors changed", [](Chain& c) { old_warrens(c); c.doors.doors[0].owner_cell = 5; }, kWarrensRows},
      {"one placement more",
       [](Chain& c) {
         old_warrens(c);
         c.after.manifest.placements.push_back(placement("x", "house"));
         // The row's limit rises with the list, which leaves the seventeenth added placement as
         // the reason for the refusal.
         c.constants.rows[7].placement_limit += 1;
       },
       kWarrensRows},
      {"spawn moved", [](Chain& c) { old_warrens(c); c.after.physical.spawn[2] = 1; },
       "Old Warrens changed retained physical roles"},
      {"climb faces changed",
       [](Chain& c) {
         old_warrens(c);
         c.after.physical.climb.push_back({});
         // The row is made to agree with the one climb face, so what is left to refuse is the
         // difference from the predecessor.
         c.constants.rows[7].climb_faces = 1;
       },
       "Old Warrens changed retained physical roles"},
      {"two provenance elements",
       [](Chain& c) { old_warrens(c); c.selection.provenance.as_array()->push_back(value("{}")); },
       "Old Warrens provenance"},
      {"no captain home",
       [](Chain& c) { old_warrens(c); c.selection.provenance = value(R"([{"home":{}}])"); },
       "Old Warrens placement provenance"},
      {"15 placement names",
       [](Chain& c) {
         old_warrens(c);
         // Steps down through the first array element and its first key to the captain_home object
         // that old_warrens wrote. Popping one name leaves fifteen names for sixteen added
         // placements.
         auto& home = *c.selection.provenance.as_array()->front().as_object()->front().second.as_object();
         for (auto& [key, v] : home) {
           if (key == "placements") v.as_array()->pop_back();
         }
       },
       "Old Warrens placement provenance"},
      {"another packet",
       [](Chain& c) { old_warrens(c); c.packet = digest_of("other"); c.constants.managed_packet_sha256 = c.packet; },
       "Old Warrens managed packet identity"},
      {"an added placement whose id differs from its asset",
       [](Chain& c) { old_warrens(c); c.after.manifest.placements[5].asset = "warrens.1"; },
       "Old Warrens added placement identity"},
      {"an added asset the predecessor had",
       [](Chain& c) {
         old_warrens(c);
         // The predecessor gets warrens.3 and the new pin's path moves under previous, as a
         // retained pin's would. The refusal is then about an added placement whose asset is not
         // new.
         c.before.manifest.assets["warrens.3"] = pin("warrens.3");
         c.after.manifest.assets["warrens.3"].path = "previous/warrens.3";
       },
       "Old Warrens added placement identity"},
      {"the same pack root",
       [](Chain& c) { old_warrens(c); c.before.pack_root = c.after.pack_root; }, "Old Warrens predecessor root"},
      {"a retained asset pin changed",
       [](Chain& c) { old_warrens(c); c.after.manifest.assets["well"].bytes = 7; },
       "Old Warrens changed retained presentation assets"},
      {"a retained pin not moved into the new pack",
       [](Chain& c) { old_warrens(c); c.after.manifest.body.path = "body"; },
       "Old Warrens changed retained presentation assets"},
      {"a retained placement moved",
       [](Chain& c) { old_warrens(c); c.after.manifest.placements[0].position[1] = 0.5f; },
       "Old Warrens changed retained presentation assets"},
  };
  run_cases(7, cases);
}

// ---- domino ----

void domino(Chain& c) {
  // Sets up the selection alone. With the plain Chain manifests this gets past the selection and
  // predecessor step and stops at the tabletop, as the last case of the next table expects.
  c.selection.story = "E06-S06";
  c.selection.art_adopted = true;
  c.fit_row();
}

constexpr std::string_view kDominoSelection = "domino era selection or predecessor";

TEST(TraversalSpecialPaths, DominoSelectionAndPredecessor) {
  const Case cases[] = {
      {"over another predecessor",
       [](Chain& c) {
         domino(c);
         // Row 6 pins eras[5], which is digest(15). The set and its newest record both become
         // digest(14), so they still agree with each other and only the row's pin is broken.
         c.before.current_identity = digest(14);
         c.before.workday->era_records.back().identity = digest(14);
       },
       kDominoSelection},
      {"newest record not the set's",
       [](Chain& c) { domino(c); c.before.workday->era_records.back().identity = digest(3); }, kDominoSelection},
      {"a story with a space", [](Chain& c) { domino(c); c.selection.story += " "; }, kDominoSelection},
      {"sources null", [](Chain& c) { domino(c); c.selection.sources = json::Value(); }, kDominoSelection},
      {"a withdrawn range", [](Chain& c) { domino(c); c.selection.withdrawn.solids = {{1, 1}}; }, kDominoSelection},
      {"one appended floor", [](Chain& c) { domino(c); c.selection.appended.floors = 1; }, kDominoSelection},
      {"doors changed", [](Chain& c) { domino(c); c.doors.doors[1].id = 70; }, kDominoSelection},
      {"no tabletop", domino, "domino era tabletop"},
  };
  run_cases(6, cases);
}

// A tabletop over the predecessor's, gaining the released dominoes model: the predecessor's
// manifest holds the reference rest and tabletop sections (without dominoes), the bare table
// and its placements; the new one is the same with its pins under the new pack root.
void domino_tabletop(Chain& c) {
  domino(c);
  // Only the manifest text is wanted; this pack is handed to the reference builders and dropped on
  // return.
  content_pack::Pack files;
  content_pack::ManifestParts parts;
  parts.physical = R"({"path":"physical.json","sha256":")" + digest_of("physical") + R"(","bytes":1})";
  parts.body = R"({"path":"body.bin","sha256":")" + digest_of("body") + R"(","bytes":1})";
  parts.motion = R"({"path":"motion.bin","sha256":")" + digest_of("motion") + R"(","bytes":1})";
  parts.assets = "{" + content_pack::reference_scene_art_assets(files) + "}";
  parts.placements = "[" + content_pack::reference_table_placements() + "]";
  parts.extra = ",\"rest\":" + content_pack::reference_rest_art(files) +
                ",\"tabletop\":" + content_pack::reference_tabletop_art(files);
  Manifest with_dominoes = *read_content_manifest(content_pack::manifest_text(parts));
  // Copied out before the predecessor's own dominoes pin is reset, because the new manifest needs
  // it again below.
  const FilePin dominoes = *with_dominoes.tabletop->dominoes;
  c.before.manifest = with_dominoes;
  c.before.manifest.tabletop->dominoes.reset();
  json::Value moved = *manifest_to_value(c.before.manifest);
  // The packs lie at /packs/era/previous and /packs/era, so a retained file is reached from the
  // new root through previous.
  prefix_pin_paths(moved, "previous");
  c.after.manifest = *read_content_manifest(json::write_value(moved));
  // Set after the paths are prefixed: the model is new in this era and its path must not lead into
  // the predecessor's directory.
  c.after.manifest.tabletop->dominoes = dominoes;
  // The Chain constructor took this digest from the manifest that was just replaced.
  c.selection.predecessor_physical_sha256 = c.before.manifest.physical.sha256;
  // The entry holds exactly three keys; the cases below show that a fourth key, or a second key
  // beside dominoes, is refused.
  c.selection.provenance = value(R"([{"dominoes":{"approval":"M-58 (docs/milestones.md), dominoes","sets":")" +
                                 c.sets + R"(","dominoes":")" + dominoes.sha256 + R"("}}])");
}

TEST(TraversalSpecialPaths, DominoModelAndRetainedPresentation) {
  // Returns the object under the dominoes key. Being static, it can be used in the case lambdas,
  // which capture nothing.
  static constexpr auto entry = [](Chain& c) -> json::Value& {
    return c.selection.provenance.as_array()->front().as_object()->front().second;
  };
  const Case cases[] = {
      {"the domino era", domino_tabletop, ""},
      {"no dominoes model",
       [](Chain& c) {
         domino_tabletop(c);
         c.after.manifest.tabletop->dominoes.reset();
       },
       "domino era model"},
      {"two provenance elements",
       [](Chain& c) {
         domino_tabletop(c);
         c.selection.provenance.as_array()->push_back(value("{}"));
       },
       "domino era provenance"},
      {"an element with a second key",
       [](Chain& c) {
         domino_tabletop(c);
         c.selection.provenance.as_array()->front().set("note", value("1"));
       },
       "domino era provenance"},
      {"an entry with a fourth key",
       [](Chain& c) {
         domino_tabletop(c);
         entry(c).set("note", value("1"));
       },
       "domino era provenance"},
      {"an approval of the prefix's first four characters",
       [](Chain& c) {
         domino_tabletop(c);
         // The opening of the approval text is not enough; more of its wording has to be there.
         entry(c).set("approval", value(R"("M-58")"));
       },
       "domino era provenance"},
      {"another sets digest",
       [](Chain& c) {
         domino_tabletop(c);
         entry(c).set("sets", json::Value(digest_of("other")));
       },
       "domino era provenance"},
      {"art not adopted",
       [](Chain& c) {
         domino_tabletop(c);
         // The marker is refused together with the provenance here, not with the text in
         // kDominoSelection.
         c.selection.art_adopted = false;
       },
       "domino era provenance"},
      {"the same pack root",
       [](Chain& c) {
         domino_tabletop(c);
         c.before.pack_root = c.after.pack_root;
       },
       "domino era predecessor root"},
      {"a placement moved",
       [](Chain& c) {
         domino_tabletop(c);
         // There is no tolerance: even a shift of 0.001 counts as a moved placement.
         c.after.manifest.placements[0].position[0] += 0.001f;
       },
       "domino era changed the retained presentation"},
      {"a retained pin not moved under the new root",
       [](Chain& c) {
         domino_tabletop(c);
         // The digest and length stay the same, so the path alone causes the refusal.
         c.after.manifest.body.path = "body.bin";
       },
       "domino era changed the retained presentation"},
  };
  run_cases(6, cases);
}

}  // namespace
}  // namespace kq::content::traversal
