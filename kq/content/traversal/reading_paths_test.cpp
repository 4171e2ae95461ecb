// The reading path of the traversal comparison.
#include <gtest/gtest.h>

#include "kq/content/art/art_value.h"
#include "kq/content/traversal/special_paths_fixture.h"
#include "tools/content-pack/art_pack.h"

namespace kq::content::traversal {
namespace {

using namespace testing;

// ---- reading ----

void reading(Chain& c) {
  // Enough of the era to pass the selection, row, provenance and door checks. No books section is
  // set, so an otherwise untouched chain stops at "reading era books art", as the last case of the
  // first table expects.
  c.selection.story = "E08-D01B";
  c.selection.art_adopted = true;
  c.selection.appended = {0, 608};
  // Appended behind the chain's own solids, because the comparison wants the predecessor's rows
  // first and in place.
  for (int i = 0; i < 608; ++i) c.after.physical.solids.push_back(flat(i, 900, 5));
  c.constants.stations[0].placement = "crescent_dice.bookshelf";
  // 480 here and 128 for the lectern add up to the 608 rows above and set the ranges [0,480] and
  // [480,608] in the provenance.
  c.constants.stations[0].solids = 480;
  c.constants.stations[1].placement = "crescent_dice.lectern";
  c.constants.stations[1].solids = 128;
  // The third element carries a second key, "other", which the comparison accepts: it reads only
  // "stations" there.
  c.selection.provenance = value(
      R"([{"append":"solids","role":"inn_pastimes","appended":[0,480],"placement":"crescent_dice.bookshelf","model_sha256":""},)"
      R"({"append":"solids","role":"inn_pastimes","appended":[480,608],"placement":"crescent_dice.lectern","model_sha256":""},)"
      R"({"stations":{"approval":"M-43 ok","record":"","placements":["crescent_dice.bookshelf","crescent_dice.lectern"],)"
      R"("assets":{"crescent_dice.bookshelf":"","crescent_dice.lectern":""}},"other":1},)"
      R"({"books":{}}])");
  // Comes last because the comparison holds the row's counts against the rows and manifest built
  // before it.
  c.fit_row();
}

// Shared by the cases on appended counts and on adoption, since the comparison gives one text for
// all of them.
constexpr std::string_view kReadingSelection = "reading era selection";

TEST(TraversalSpecialPaths, ReadingSelectionRowsAndProvenance) {
  // Static, so that the lambdas in the table can name it without a capture.
  static constexpr auto element = [](Chain& c, std::size_t i) -> json::Value& {
    return (*c.selection.provenance.as_array())[i];
  };
  // Each case starts from a chain that passes the earlier checks and then changes one thing, so
  // the expected text belongs to that change.
  const Case cases[] = {
      {"over the domino era",
       [](Chain& c) {
         reading(c);
         // Both identities move together, so the last era record still agrees with the set and the
         // refusal comes from not being the water era.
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
         // Inserting one solid and dropping the last leaves the count as it was, so the totals
         // still agree and the row by row comparison has to find the shift.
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
         // Both entries are correct in themselves; only their positions are wrong.
         std::swap(element(c, 0), element(c, 1));
       },
       "reading era provenance"},
      {"a range written with a fraction",
       [](Chain& c) {
         reading(c);
         // 480.0 is the same number as 480 but not the same JSON value, and the entries are
         // compared as values.
         element(c, 0).set("appended", value("[0,480.0]"));
       },
       "reading era provenance"},
      {"a stations entry with a fifth key",
       [](Chain& c) {
         reading(c);
         json::Value stations = *element(c, 2).find("stations");
         // A fifth member leaves the four expected ones correct, so it is the member count that
         // refuses.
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
  // Each digest is taken from a different text, so an entry that names the wrong record or model
  // cannot match by chance.
  std::string bookshelf = digest_of("bookshelf");
  std::string lectern = digest_of("lectern");
  std::string stations = digest_of("stations record");
  std::string books = digest_of("books record");
  std::string gate = digest_of("gate");
};

// The complete era, which the comparison admits; the cases below each spoil one part of it.
void reading_books(Chain& c) {
  // The constants name the digests by view; they outlive every chain.
  static const ReadingDigests d;
  // Has to come first: it sets station names, counts and provenance that the lines below replace,
  // and calling it later would put the short forms back and append another 608 solids.
  reading(c);
  c.constants.stations[0] = {"crescent_dice.bookshelf", d.bookshelf, 2504472, 480, {23.138, 42.31, -6.73}, 4.71238898038469};
  c.constants.stations[1] = {"crescent_dice.lectern", d.lectern, 2449548, 128, {26.4, 42.31, -2.1}, 1.5707963267948966};
  c.constants.stations_record_sha256 = d.stations;
  c.constants.books_record_sha256 = d.books;
  c.constants.gate_sha256 = d.gate;
  // Set alike on both sides so that it is no change of the era; the books check is given the new
  // side's value.
  c.before.manifest.fit = "male_adult_thin";
  c.after.manifest.fit = "male_adult_thin";
  content_pack::Pack files;
  // Only the returned section is used, the pack that receives its files is not read afterwards.
  c.after.manifest.books = *books_art_from_value(value(content_pack::reference_books_art(files)));
  const books_art::Art& books = *c.after.manifest.books;
  for (const Station& station : c.constants.stations) {
    Placement p = placement(station.placement, station.placement);
    // The rounding to float stays within the comparison's tolerances, 0.0001 for a position and
    // 0.000001 for the yaw.
    p.position = {static_cast<float>(station.position[0]), static_cast<float>(station.position[1]),
                  static_cast<float>(station.position[2])};
    p.yaw = static_cast<float>(station.yaw);
    // The chain has two placements of its own, so the bookshelf lands at index 2 and the lectern
    // at 3, which the cases rely on.
    c.after.manifest.placements.push_back(p);
    c.after.manifest.assets[std::string(station.placement)] =
        FilePin{"previous/" + std::string(station.placement), std::string(station.model_sha256), station.model_bytes};
  }
  // Spells the entry out as text, so the expected form does not come from the code under test.
  const auto station_entry = [](std::string_view first, std::string_view last, std::string_view name,
                                std::string_view model) {
    return R"({"append":"solids","role":"inn_pastimes","appended":[)" + std::string(first) + "," +
           std::string(last) + R"(],"placement":")" + std::string(name) + R"(","model_sha256":")" +
           std::string(model) + R"("})";
  };
  json::Value books_entry = value(R"({"approval":"M-52 books","record":")" + d.books + R"(","gate":")" + d.gate + R"("})");
  books_entry.set("fits", art::to_value(books.fits));
  // With these three the entry has the seven members that the comparison counts.
  for (const char* item : {"quill", "book", "letter"}) books_entry.set(item, json::Value(books.items.at(item).sha256));
  json::Value books_element{json::Object{}};
  books_element.set("books", books_entry);
  c.selection.provenance = value(
      "[" + station_entry("0", "480", "crescent_dice.bookshelf", d.bookshelf) + "," +
      station_entry("480", "608", "crescent_dice.lectern", d.lectern) + R"(,{"stations":{"approval":"M-43","record":")" +
      d.stations + R"(","placements":["crescent_dice.bookshelf","crescent_dice.lectern"],"assets":{)"
      R"("crescent_dice.bookshelf":")" + d.bookshelf + R"(","crescent_dice.lectern":")" + d.lectern + R"("}}}])");
  c.selection.provenance.as_array()->push_back(books_element);
  // Needed a second time, because assets and placements were added after the call inside reading.
  c.fit_row();
}

TEST(TraversalSpecialPaths, ReadingBooksAndStations) {
  // The fourth element has "books" as its single member, so the first member's value is the entry
  // itself.
  static constexpr auto books_entry = [](Chain& c) -> json::Value& {
    return (*c.selection.provenance.as_array())[3].as_object()->front().second;
  };
  // An empty text stands for a comparison that admits the era.
  const Case cases[] = {
      {"the reading era", reading_books, ""},
      {"a bookshelf 0.0002 from its place",
       [](Chain& c) {
         reading_books(c);
         // 0.0002 lies beyond the tolerance of 0.0001, and the 0.00005 of the next case within it,
         // so the pair brackets the limit.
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
         // The nearest float above 1, to show that scale has no tolerance.
         c.after.manifest.placements[3].scale[2] = 1.0000001f;
       },
       "reading era stations' placements"},
      {"a station asset the predecessor had",
       [](Chain& c) {
         reading_books(c);
         c.before.manifest.assets["crescent_dice.lectern"] = pin("lectern");
         // The additional asset keeps the new manifest two assets ahead of the predecessor, which
         // has just gained one.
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
         // A digest the section really pins, but under another item's name.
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
         // Index 0 is one of the predecessor's placements, so the station checks do not look at it
         // and the retained comparison must.
         c.after.manifest.placements[0].yaw = 0.5f;
       },
       "reading era changed the retained presentation"},
  };
  run_cases(5, cases);
}

// A fifth element without "books" still reaches the reading comparison and is refused there as
// provenance; a second "books" entry leads elsewhere, as the different text shows.
TEST(TraversalSpecialPaths, TwoBooksEntriesTakeTheGeneralPath) {
  Chain chain(5);
  reading(chain);
  chain.selection.provenance.as_array()->push_back(value(R"({"books":{}})"));
  EXPECT_EQ(chain.compare(), "traversal changed the retained presentation");
}

}  // namespace
}  // namespace kq::content::traversal
