/*
 * Holds the compiled-in depot additions to their known values, and shows which differences in a
 * copy are forgiven. A copy passes two gates: json::read turns its text into a record and refuses
 * malformed structure, then load_depot_additions compares the record's canonical encoding with
 * that of the compiled-in document. Spelling that reads to the same record is therefore accepted,
 * while a change to a value or to the order of a list is refused. The tests take these in turn:
 * the values, other spellings, other values, and texts that fail to read.
 */
#include "kq/content/depot/depot_additions.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "kq/base/hex.h"
#include "kq/base/sha256.h"
#include "kq/content/depot/depot_terms.h"
#include "kq/json/value.h"
#include "tools/content-pack/depot_pack.h"

namespace kq::content::depot {
namespace {

std::string outcome(const Status& status) { return status ? "accepted" : status.error().text(); }

// Reads the document afresh on every call, so a test may edit the record it gets without touching
// another's.
Additions compiled() { return json::read<Additions>(compiled_depot_additions_text()).value(); }

// Runs both gates over a text. A reading error comes back as its own text, so a test can tell it
// from the refusal for differing geometry.
std::string load(std::string_view text) {
  const auto additions = json::read<Additions>(text);
  if (!additions) return additions.error().text();
  return outcome(load_depot_additions(*additions));
}

// Both limits are inclusive on each axis, and an empty list passes, so callers check the list's
// size first. The limits need not be tight: a box that is too large also passes.
bool within(const std::vector<Triangle>& list, Point low, Point high) {
  for (const Triangle& t : list) {
    for (const Point& p : t) {
      for (std::size_t i = 0; i < 3; ++i) {
        if (p[i] < low[i] || p[i] > high[i]) return false;
      }
    }
  }
  return true;
}

TEST(DepotAdditions, CompiledInDocumentHoldsItsValues) {
  const std::string_view text = compiled_depot_additions_text();
  EXPECT_EQ(text, content_pack::depot_additions_text()) << "the builder's document is the one compiled in";
  EXPECT_TRUE(text.ends_with("}\r\n"));
  // The first line feed is also the last byte, so none stands inside the document.
  EXPECT_EQ(text.find('\n'), text.size() - 1) << "one line";

  const Additions a = compiled();
  EXPECT_EQ(a.schema, "velquor.v4.depot-additions/1");
  EXPECT_EQ(a.producer_sha256, json::read<Terms>(compiled_depot_terms_text()).value().producer_sha256);
  // An ASSERT, as the loop below indexes all three placements.
  ASSERT_EQ(a.placements.size(), 3u);
  const std::array<std::string, 3> ids = {"cloverhollow.object.cloverhollow.depot.depot.0.71ed4b0dc320",
                                          "cloverhollow.object.cloverhollow.depot.locker_wall.001.0.34ba6b769db9",
                                          "cloverhollow.object.cloverhollow.depot.locker_wall.002.0.cfab75a92043"};
  const std::array<std::uint64_t, 3> sizes = {5938620, 1569188, 1569188};
  for (std::size_t i = 0; i < 3; ++i) {
    const PlacedModel& m = a.placements[i];
    EXPECT_EQ(m.placement.id, std::optional<std::string>(ids[i]));
    EXPECT_EQ(m.placement.asset, ids[i]);
    EXPECT_FALSE(m.placement.render_faces);
    EXPECT_EQ(m.placement.scale, (std::array<float, 3>{1, 1, 1}));
    EXPECT_EQ(m.model.bytes, sizes[i]);
    // A model's file name is its own digest, so a model with new bytes also needs a new path.
    EXPECT_EQ(m.model.path, "assets/" + m.model.sha256 + ".glb");
  }
  EXPECT_EQ(a.placements[0].placement.position, (std::array<float, 3>{-25, 42, 1}));
  EXPECT_EQ(a.placements[2].placement.position, (std::array<float, 3>{-27.998f, 42.31f, 2.138f}));
  EXPECT_EQ(a.placements[0].placement.yaw, 0.17453292f);
  // The document spells this yaw 1.7453292519943293; reading rounds it to the 32-bit value
  // compared here.
  EXPECT_EQ(a.placements[1].placement.yaw, 1.7453293f);
  EXPECT_EQ(a.placements[1].model, a.placements[2].model) << "both locker walls show one model file";
  // Ties the pinned digests to the bytes the pack builder makes: a change to either built model
  // fails here until the document pins the new one.
  EXPECT_EQ(a.placements[0].model.sha256, hex_lower(sha256_digest(as_bytes(content_pack::depot_building_model()))));
  EXPECT_EQ(a.placements[1].model.sha256, hex_lower(sha256_digest(as_bytes(content_pack::locker_wall_model()))));

  ASSERT_EQ(a.floors.size(), 16u);
  EXPECT_EQ(a.floors.front(), (Triangle{{{-28371, -5783, 42275}, {-28342, -5803, 42275}, {-28346, -5779, 42300}}}));
  EXPECT_EQ(a.floors.back(), (Triangle{{{-20887, -3880, 42310}, {-22120, 3113, 42310}, {-29113, 1880, 42310}}}));
  EXPECT_TRUE(within(a.floors, {-29803, -5803, 42275}, {-20197, 3803, 42310}));

  ASSERT_EQ(a.solids.size(), 2110u);
  EXPECT_EQ(a.solids.front(), (Triangle{{{-28342, -5803, 42025}, {-28371, -5783, 42025}, {-28346, -5779, 42000}}}));
  EXPECT_EQ(a.solids.back(), (Triangle{{{-27897, -983, 44130}, {-27942, -727, 44130}, {-27942, -727, 44190}}}));
  EXPECT_TRUE(within(a.solids, {-30369, -6380, 42000}, {-19631, 4380, 48970}));
  EXPECT_EQ(std::set<Triangle>(a.solids.begin(), a.solids.end()).size(), a.solids.size()) << "no two alike";

  // Each inner list holds indexes into `solids`, so adding, dropping or reordering solids ahead of
  // them makes these numbers name other triangles.
  ASSERT_EQ(a.contact_solids, (std::vector<std::vector<std::uint64_t>>{{1970, 1982}, {2090, 2102}}));
  EXPECT_EQ(a.solids[1970], (Triangle{{{-28216, 829, 43290}, {-28227, 888, 43430}, {-28216, 829, 43430}}}));
  EXPECT_EQ(a.solids[1982], (Triangle{{{-28216, 829, 43290}, {-28227, 888, 43290}, {-28227, 888, 43430}}}));
  EXPECT_EQ(a.solids[2090], (Triangle{{{-27678, -2224, 43290}, {-27689, -2165, 43430}, {-27678, -2224, 43430}}}));
  EXPECT_EQ(a.solids[2102], (Triangle{{{-27678, -2224, 43290}, {-27689, -2165, 43290}, {-27689, -2165, 43430}}}));
  // Each contact's two triangles form a 140 mm high rectangle centred on the contact's point.
  const Terms terms = json::read<Terms>(compiled_depot_terms_text()).value();
  for (std::size_t c = 0; c < 2; ++c) {
    // The first two corners of a contact's first triangle are opposite corners of its rectangle,
    // so their midpoint is the centre. For contact 0, (-28216, 829, 43290) and (-28227, 888,
    // 43430) give (-28221.5, 858.5, 43360).
    const Triangle& t = a.solids[a.contact_solids[c][0]];
    for (std::size_t axis = 0; axis < 3; ++axis) {
      // Dividing by 2.0 keeps the half that an odd sum leaves; the tolerance of 1.0 takes it up.
      const double centre = (t[0][axis] + t[1][axis]) / 2.0;
      EXPECT_LE(std::abs(centre - terms.contacts[c].point[axis]), 1.0) << "contact " << c << " axis " << axis;
    }
    EXPECT_EQ(t[1][2] - t[0][2], 140);
  }
  EXPECT_EQ(outcome(load_depot_additions(a)), "accepted");
}

TEST(DepotAdditions, OtherFormsOfTheSameRecordAreAccepted) {
  const std::string text(compiled_depot_additions_text());
  // Replaces the first match only. A pattern that is not found must fail the test, because the
  // unchanged text would be accepted and the case would prove nothing.
  auto with = [&](std::string_view from, std::string_view to) {
    std::string t = text;
    const auto at = t.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) t.replace(at, from.size(), to);
    return t;
  };
  // The placed models as arrays, keys in another order, the record itself as an array.
  json::Value value = json::parse_value(text).value();
  // An array has no keys, so its elements are matched by position and this list must follow the
  // record's declaration order.
  json::Array as_array;
  for (const char* key : {"schema", "producer_sha256", "placements", "floors", "solids", "contact_solids"}) {
    as_array.push_back(*value.find(key));
  }
  json::Value reordered = json::Object{};
  // The object keeps its members as a sequence, so walking it backwards gives the same keys and
  // values in reverse order.
  for (auto it = value.as_object()->rbegin(); it != value.as_object()->rend(); ++it) reordered.as_object()->push_back(*it);
  json::Value placed_as_arrays = value;
  for (json::Member& m : *placed_as_arrays.as_object()) {
    if (m.first != "placements") continue;
    for (json::Value& placed : *m.second.as_array()) {
      // The array copies both members before the assignment discards the object they were found
      // in.
      placed = json::Array{*placed.find("placement"), *placed.find("model")};
    }
  }

  // Each form differs as text but reads to the same record. The two number cases hold because
  // values are compared after reading: both spellings of the yaw round to one 32-bit float, and 42
  // and 42.0 are the same position.
  const std::vector<std::pair<std::string, std::string>> forms = {
      {"indented", json::write_value(value) + "\n\n"},
      {"record as an array", json::write_value(as_array)},
      {"keys reversed", json::write_value(reordered)},
      {"placed models as arrays", json::write_value(placed_as_arrays)},
      {"yaw written as its 32-bit value", with("1.7453292519943293", "1.7453293")},
      {"position member written 1.0", with("[-25,42,1]", "[-25,42.0,1]")},
  };
  for (const auto& [name, form] : forms) EXPECT_EQ(load(form), "accepted") << name;
}

TEST(DepotAdditions, AnyOtherGeometryDiffers) {
  struct Case {
    std::string name;
    std::function<void(Additions&)> change;
  };
  // Each case makes one change. Swapping two solids keeps the same set of triangles and still
  // differs, since order counts; an emplaced `render_faces` differs merely by being present; the
  // producer case picks a digit that is sure to differ from the one it replaces.
  const std::vector<Case> cases = {
      {"one coordinate of one solid", [](Additions& a) { a.solids[700][1][2] += 1; }},
      {"a floor dropped", [](Additions& a) { a.floors.pop_back(); }},
      {"two solids swapped", [](Additions& a) { std::swap(a.solids[3], a.solids[4]); }},
      {"the locker walls swapped", [](Additions& a) { std::swap(a.placements[1], a.placements[2]); }},
      {"render faces", [](Additions& a) { a.placements[0].placement.render_faces.emplace(); }},
      {"a model under another path", [](Additions& a) { a.placements[1].model.path = "assets/locker.glb"; }},
      {"a contact list", [](Additions& a) { a.contact_solids[1][0] = 2091; }},
      {"a yaw of negative zero", [](Additions& a) { a.placements[0].placement.yaw = -0.0f; }},
      {"producer", [](Additions& a) { a.producer_sha256[0] = a.producer_sha256[0] == '0' ? '1' : '0'; }},
  };
  for (const auto& c : cases) {
    Additions a = compiled();
    c.change(a);
    EXPECT_EQ(outcome(load_depot_additions(a)), "depot receiving geometry differs") << c.name;
  }
  // Zero and negative zero are told apart.
  Additions zero = compiled();
  // In the table above, negative zero replaces a yaw of 0.17453292 and so differs by value
  // already. These two records differ by the sign alone, which a float comparison with == would
  // not see.
  zero.placements[0].placement.yaw = 0.0f;
  Additions negative = compiled();
  negative.placements[0].placement.yaw = -0.0f;
  EXPECT_NE(encode_depot_additions_json(zero).value(), encode_depot_additions_json(negative).value());
}

TEST(DepotAdditions, Reading) {
  // Starts from the canonical encoding, whose compact form and fixed key order the patterns below
  // are written against.
  const std::string text = json::write_canonical(compiled());
  auto with = [&](std::string_view from, std::string_view to) {
    std::string t = text;
    // Needs no check of its own: when the pattern is missing, replace() gets npos as its position
    // and throws, which fails the test.
    t.replace(t.find(from), from.size(), to);
    return t;
  };
  struct Case {
    std::string name;
    std::string text;
    std::string error;
  };
  // These texts fail while being read, before any geometry is compared. Each breaks one rule of
  // structure: the second `floors` is refused although it is empty, and -28371.5 is refused
  // because coordinates are whole numbers.
  const std::vector<Case> cases = {
      {"undeclared key", with("{\"schema\"", "{\"extra\":1,\"schema\""), "unknown field `extra`"},
      {"floors twice", with(",\"solids\":", ",\"floors\":[],\"solids\":"), "duplicate field `floors`"},
      {"no contact solids", with(",\"contact_solids\":[[1970,1982],[2090,2102]]", ""), "missing field `contact_solids`"},
      {"a triangle of two points", with("[[-28371,-5783,42275],[-28342,-5803,42275],[-28346,-5779,42300]]",
                                        "[[-28371,-5783,42275],[-28342,-5803,42275]]"),
       "invalid length 2"},
      {"a fractional coordinate", with("[-28371,-5783,42275]", "[-28371.5,-5783,42275]"), "invalid type"},
  };
  for (const auto& c : cases) {
    const auto read = json::read<Additions>(c.text);
    ASSERT_FALSE(read) << c.name;
    // Looks for the expected words anywhere in the message, so the reader may put more text around
    // them.
    EXPECT_NE(read.error().text().find(c.error), std::string::npos) << c.name << ": " << read.error().text();
  }
}

}  // namespace
}  // namespace kq::content::depot
