// The domino, reading and Old Warrens paths of the traversal comparison.
#include <gtest/gtest.h>

#include <span>

#include "kq/content/traversal/traversal_comparison.h"
#include "kq/content/traversal/traversal_comparison_fixture.h"
#include "kq/content/art/art_value.h"
#include "tools/content-pack/art_pack.h"

namespace kq::content::traversal {
namespace {

using namespace testing;

// Row r's era over its predecessor: digest(10 + r) is row r's era, the domino era's loaded
// descendant digest(30) precedes the Old Warrens era. The new set lies one directory above the
// predecessor's pack, so its retained pins carry the directory.
struct Chain : ComparisonFixture {
  std::array<std::string, 8> eras;
  std::string packet = digest_of("packet");
  std::string sets = digest_of("sets");
  std::string warrens_predecessor = hex_text(digest(30));

  explicit Chain(std::size_t era_row) {
    row = era_row;
    for (std::size_t i = 0; i < 8; ++i) {
      eras[i] = hex_text(digest(static_cast<std::uint8_t>(10 + i)));
      constants.rows[i].era_sha256 = eras[i];
    }
    constants.rows[5].predecessor_sha256 = eras[4];
    constants.rows[6].predecessor_sha256 = eras[5];
    constants.rows[7].predecessor_sha256 = warrens_predecessor;
    constants.managed_packet_sha256 = packet;
    constants.dominoes_sets_sha256 = sets;

    before.pack_root = "/packs/era/previous";
    before.manifest = base_manifest();
    before.physical.schema = "velquor.v4.physical/3";
    before.physical.domain = {{-1000, 1000}, {-1000, 1000}};
    before.physical.floors = {flat(0, 0), flat(20, 0)};
    before.physical.solids = {flat(100, 100, 50), flat(200, 100, 50)};
    WorkdayPart w;
    w.doors = doors;
    EraRecord record;
    if (row == 7) {
      // The domino era is loaded; an era of another kind follows it.
      record.identity = digest(16);
      w.ancestry_links = {{digest(16), digest(30)}};
      w.admitted_links = w.ancestry_links;
      before.current_identity = digest(30);
    } else {
      record.identity = digest(static_cast<std::uint8_t>(10 + row - 1));
      before.current_identity = record.identity;
    }
    w.era_records.push_back(record);
    before.workday = std::move(w);

    after = before;
    after.workday.reset();
    after.pack_root = "/packs/era";
    after.current_identity = digest(static_cast<std::uint8_t>(10 + row));
    auto move = [](FilePin& pin) { pin.path = "previous/" + pin.path; };
    move(after.manifest.body);
    move(after.manifest.motion);
    for (auto& [name, pin] : after.manifest.assets) move(pin);
    after.manifest.physical = pin("physical.next");
    selection.predecessor_physical_sha256 = before.manifest.physical.sha256;
  }
};

using Case = FixtureCase<Chain>;

// Each case on a chain of its own at row `row`: its change, then the comparison's text.
void run_cases(std::size_t row, std::span<const Case> cases) {
  for (const auto& c : cases) {
    Chain chain(row);
    c.change(chain);
    EXPECT_EQ(chain.compare(), c.expected) << c.name;
  }
}

// ---- Old Warrens ----

void old_warrens(Chain& c) {
  c.selection.story = "E06-F03";
  c.selection.appended = {841, 3353};
  for (int i = 0; i < 841; ++i) c.after.physical.floors.push_back(flat(i, 500));
  for (int i = 0; i < 3353; ++i) c.after.physical.solids.push_back(flat(i, 600, 10));
  c.after.physical.domain.east[1] = 5000;
  std::string names;
  for (int i = 0; i < 16; ++i) {
    const std::string name = "warrens." + std::to_string(i);
    c.after.manifest.placements.push_back(placement(name, name));
    c.after.manifest.assets[name] = pin(name);
    names += (i ? ",\"" : "\"") + name + "\"";
  }
  c.selection.provenance = value(R"([{"captain_home":{"placements":[)" + names + R"(],"packet_sha256":")" +
                                 c.packet + R"(","note":1}}])");
  c.fit_row();
}

constexpr std::string_view kWarrensRows = "Old Warrens changed the retained scene or physical rows";

TEST(TraversalSpecialPaths, OldWarrens) {
  const Case cases[] = {
      {"the Old Warrens era", old_warrens, ""},
      {"not descended from the domino era",
       [](Chain& c) {
         old_warrens(c);
         c.before.workday->admitted_links.clear();
       },
       kWarrensRows},
      {"another predecessor",
       [](Chain& c) {
         old_warrens(c);
         c.constants.rows[7].predecessor_sha256 = c.eras[6];
       },
       kWarrensRows},
      {"art adopted", [](Chain& c) { old_warrens(c); c.selection.art_adopted = true; }, kWarrensRows},
      {"sources null", [](Chain& c) { old_warrens(c); c.selection.sources = json::Value(); }, kWarrensRows},
      {"a climb", [](Chain& c) { old_warrens(c); c.selection.climb = value("{}"); }, kWarrensRows},
      {"840 appended floors",
       [](Chain& c) {
         old_warrens(c);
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
         c.constants.rows[7].placement_limit += 1;
       },
       kWarrensRows},
      {"spawn moved", [](Chain& c) { old_warrens(c); c.after.physical.spawn[2] = 1; },
       "Old Warrens changed retained physical roles"},
      {"climb faces changed",
       [](Chain& c) {
         old_warrens(c);
         c.after.physical.climb.push_back({});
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
  const FilePin dominoes = *with_dominoes.tabletop->dominoes;
  c.before.manifest = with_dominoes;
  c.before.manifest.tabletop->dominoes.reset();
  json::Value moved = *manifest_to_value(c.before.manifest);
  prefix_pin_paths(moved, "previous");
  c.after.manifest = *read_content_manifest(json::write_value(moved));
  c.after.manifest.tabletop->dominoes = dominoes;
  c.selection.predecessor_physical_sha256 = c.before.manifest.physical.sha256;
  c.selection.provenance = value(R"([{"dominoes":{"approval":"M-58 (docs/milestones.md), dominoes","sets":")" +
                                 c.sets + R"(","dominoes":")" + dominoes.sha256 + R"("}}])");
}

TEST(TraversalSpecialPaths, DominoModelAndRetainedPresentation) {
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
         c.after.manifest.placements[0].position[0] += 0.001f;
       },
       "domino era changed the retained presentation"},
      {"a retained pin not moved under the new root",
       [](Chain& c) {
         domino_tabletop(c);
         c.after.manifest.body.path = "body.bin";
       },
       "domino era changed the retained presentation"},
  };
  run_cases(6, cases);
}

// ---- reading ----

void reading(Chain& c) {
  c.selection.story = "E08-D01B";
  c.selection.art_adopted = true;
  c.selection.appended = {0, 608};
  for (int i = 0; i < 608; ++i) c.after.physical.solids.push_back(flat(i, 900, 5));
  c.constants.stations[0].placement = "crescent_dice.bookshelf";
  c.constants.stations[0].solids = 480;
  c.constants.stations[1].placement = "crescent_dice.lectern";
  c.constants.stations[1].solids = 128;
  c.selection.provenance = value(
      R"([{"append":"solids","role":"inn_pastimes","appended":[0,480],"placement":"crescent_dice.bookshelf","model_sha256":""},)"
      R"({"append":"solids","role":"inn_pastimes","appended":[480,608],"placement":"crescent_dice.lectern","model_sha256":""},)"
      R"({"stations":{"approval":"M-43 ok","record":"","placements":["crescent_dice.bookshelf","crescent_dice.lectern"],)"
      R"("assets":{"crescent_dice.bookshelf":"","crescent_dice.lectern":""}},"other":1},)"
      R"({"books":{}}])");
  c.fit_row();
}

constexpr std::string_view kReadingSelection = "reading era selection";

TEST(TraversalSpecialPaths, ReadingSelectionRowsAndProvenance) {
  static constexpr auto element = [](Chain& c, std::size_t i) -> json::Value& {
    return (*c.selection.provenance.as_array())[i];
  };
  const Case cases[] = {
      {"over the domino era",
       [](Chain& c) {
         reading(c);
         c.before.current_identity = digest(16);
         c.before.workday->era_records.back().identity = digest(16);
       },
       "reading era follows the newest water era only"},
      {"607 appended solids", [](Chain& c) { reading(c); c.selection.appended.solids = 607; }, kReadingSelection},
      {"one appended floor", [](Chain& c) { reading(c); c.selection.appended.floors = 1; }, kReadingSelection},
      {"art not adopted", [](Chain& c) { reading(c); c.selection.art_adopted = false; }, kReadingSelection},
      {"a solid inserted before the predecessor's last",
       [](Chain& c) {
         reading(c);
         auto& solids = c.after.physical.solids;
         solids.insert(solids.begin() + 1, flat(7, 7));
         solids.pop_back();
       },
       "reading era changes more than the stations' solids"},
      {"a floor changed", [](Chain& c) { reading(c); c.after.physical.floors[0][1][1] = 3; },
       "reading era changes more than the stations' solids"},
      {"five elements", [](Chain& c) { reading(c); c.selection.provenance.as_array()->push_back(value("{}")); },
       "reading era provenance"},
      {"station entries swapped",
       [](Chain& c) {
         reading(c);
         std::swap(element(c, 0), element(c, 1));
       },
       "reading era provenance"},
      {"a range written with a fraction",
       [](Chain& c) {
         reading(c);
         element(c, 0).set("appended", value("[0,480.0]"));
       },
       "reading era provenance"},
      {"a stations entry with a fifth key",
       [](Chain& c) {
         reading(c);
         json::Value stations = *element(c, 2).find("stations");
         stations.set("extra", value("1"));
         element(c, 2).set("stations", stations);
       },
       "reading era provenance"},
      {"doors changed", [](Chain& c) { reading(c); c.doors.schema = "velquor.v4.workday-doors/3"; },
       "reading era doors"},
      {"no books section", reading, "reading era books art"},
  };
  run_cases(5, cases);
}

// The reading era over the water era: the reference books section, the bookshelf and the
// lectern at their transforms with their models, and the four provenance elements.
struct ReadingDigests {
  std::string bookshelf = digest_of("bookshelf");
  std::string lectern = digest_of("lectern");
  std::string stations = digest_of("stations record");
  std::string books = digest_of("books record");
  std::string gate = digest_of("gate");
};

void reading_books(Chain& c) {
  // The constants name the digests by view; they outlive every chain.
  static const ReadingDigests d;
  reading(c);
  c.constants.stations[0] = {"crescent_dice.bookshelf", d.bookshelf, 2504472, 480, {23.138, 42.31, -6.73}, 4.71238898038469};
  c.constants.stations[1] = {"crescent_dice.lectern", d.lectern, 2449548, 128, {26.4, 42.31, -2.1}, 1.5707963267948966};
  c.constants.stations_record_sha256 = d.stations;
  c.constants.books_record_sha256 = d.books;
  c.constants.gate_sha256 = d.gate;
  c.before.manifest.fit = "male_adult_thin";
  c.after.manifest.fit = "male_adult_thin";
  content_pack::Pack files;
  c.after.manifest.books = *books_art_from_value(value(content_pack::reference_books_art(files)));
  const books_art::Art& books = *c.after.manifest.books;
  for (const Station& station : c.constants.stations) {
    Placement p = placement(station.placement, station.placement);
    p.position = {static_cast<float>(station.position[0]), static_cast<float>(station.position[1]),
                  static_cast<float>(station.position[2])};
    p.yaw = static_cast<float>(station.yaw);
    c.after.manifest.placements.push_back(p);
    c.after.manifest.assets[std::string(station.placement)] =
        FilePin{"previous/" + std::string(station.placement), std::string(station.model_sha256), station.model_bytes};
  }
  const auto station_entry = [](std::string_view first, std::string_view last, std::string_view name,
                                std::string_view model) {
    return R"({"append":"solids","role":"inn_pastimes","appended":[)" + std::string(first) + "," +
           std::string(last) + R"(],"placement":")" + std::string(name) + R"(","model_sha256":")" +
           std::string(model) + R"("})";
  };
  json::Value books_entry = value(R"({"approval":"M-52 books","record":")" + d.books + R"(","gate":")" + d.gate + R"("})");
  books_entry.set("fits", art::to_value(books.fits));
  for (const char* item : {"quill", "book", "letter"}) books_entry.set(item, json::Value(books.items.at(item).sha256));
  json::Value books_element{json::Object{}};
  books_element.set("books", books_entry);
  c.selection.provenance = value(
      "[" + station_entry("0", "480", "crescent_dice.bookshelf", d.bookshelf) + "," +
      station_entry("480", "608", "crescent_dice.lectern", d.lectern) + R"(,{"stations":{"approval":"M-43","record":")" +
      d.stations + R"(","placements":["crescent_dice.bookshelf","crescent_dice.lectern"],"assets":{)"
      R"("crescent_dice.bookshelf":")" + d.bookshelf + R"(","crescent_dice.lectern":")" + d.lectern + R"("}}}])");
  c.selection.provenance.as_array()->push_back(books_element);
  c.fit_row();
}

TEST(TraversalSpecialPaths, ReadingBooksAndStations) {
  static constexpr auto books_entry = [](Chain& c) -> json::Value& {
    return (*c.selection.provenance.as_array())[3].as_object()->front().second;
  };
  const Case cases[] = {
      {"the reading era", reading_books, ""},
      {"a bookshelf 0.0002 from its place",
       [](Chain& c) {
         reading_books(c);
         c.after.manifest.placements[2].position[0] += 0.0002f;
       },
       "reading era stations' placements"},
      {"a bookshelf 0.00005 from its place",
       [](Chain& c) {
         reading_books(c);
         c.after.manifest.placements[2].position[1] += 0.00005f;
       },
       ""},
      {"a scale of 1.0000001",
       [](Chain& c) {
         reading_books(c);
         c.after.manifest.placements[3].scale[2] = 1.0000001f;
       },
       "reading era stations' placements"},
      {"a station asset the predecessor had",
       [](Chain& c) {
         reading_books(c);
         c.before.manifest.assets["crescent_dice.lectern"] = pin("lectern");
         c.after.manifest.assets["crescent_dice.lectern2"] = pin("x");
       },
       "reading era stations' placements"},
      {"a books entry with an eighth key",
       [](Chain& c) {
         reading_books(c);
         books_entry(c).set("note", value("1"));
       },
       "reading era books provenance"},
      {"a quill naming the book",
       [](Chain& c) {
         reading_books(c);
         books_entry(c).set("quill", json::Value(c.after.manifest.books->items.at("book").sha256));
       },
       "reading era books provenance"},
      {"books already in the predecessor",
       [](Chain& c) {
         reading_books(c);
         c.before.manifest.books = c.after.manifest.books;
       },
       "reading era books art"},
      {"a retained placement moved",
       [](Chain& c) {
         reading_books(c);
         c.after.manifest.placements[0].yaw = 0.5f;
       },
       "reading era changed the retained presentation"},
  };
  run_cases(5, cases);
}

TEST(TraversalSpecialPaths, TwoBooksEntriesTakeTheGeneralPath) {
  Chain chain(5);
  reading(chain);
  chain.selection.provenance.as_array()->push_back(value(R"({"books":{}})"));
  EXPECT_EQ(chain.compare(), "traversal changed the retained presentation");
}

}  // namespace
}  // namespace kq::content::traversal
