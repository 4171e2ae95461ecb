/*
 * Tests the door rules, the reader and the encoder. The rule tests build a valid scene, apply one
 * small edit and compare the error text, so each case isolates a single rule or boundary. The
 * encoder is compared with a separate Python writer: door sets go out as lines of plain numbers
 * and hex, and the encodings come back as one hex line per set. That comparison needs
 * /usr/bin/python3 and the reference script, found through KQ_SOURCE_DIR or else from the working
 * directory.
 */
#include "kq/content/workday_era/workday_doors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>

#include "kq/platform/temp_dir.h"

namespace kq::content::workday {
namespace {

// A scene of `count` doors: door k (from 1) moves placement "door_k" at index k - 1, hinged at
// east 1000·k; doors 1 to 7 stand north of the cell line, the others south of it.
struct Scene {
  Doors doors;
  Manifest manifest;
  Physical physical;
};

// Builds a scene that passes the check when the count suits the schema. The count is not tied to
// the schema here, so callers can also ask for mismatched pairs.
Scene scene_of(std::string schema, int count) {
  Scene s;
  s.doors.schema = std::move(schema);
  s.physical.domain = {.east = {-50000, 50000}, .north = {-50000, 50000}};
  for (int k = 1; k <= count; ++k) {
    // Five kilometres-free round numbers are avoided by neither side: doors 1 to 7 sit 5000 mm
    // above the cell line and the rest 15000 mm below it.
    const std::int32_t north = k < 8 ? 25000 : 5000;
    Door door;
    door.id = static_cast<std::uint16_t>(k);
    door.placement_index = static_cast<std::uint16_t>(k - 1);
    door.placement_id = "door_" + std::to_string(k);
    door.owner_cell = k < 8 ? 1 : 2;
    door.pivot_enu_mm = {1000 * k, north, 500};
    door.closed_yaw_millidegrees = 0;
    // Alternates the swing so that both allowed values, 90000 and -90000, occur in each scene.
    door.open_delta_millidegrees = k % 2 == 0 ? 90000 : -90000;
    door.local_triangles = {{{{0, 0, 0}, {900, 0, 0}, {0, 0, 2000}}}};
    s.doors.doors.push_back(door);
    Placement placement;
    placement.id = door.placement_id;
    placement.asset = "door";
    // Converts the pivot to the placement's axes in metres: east, up, minus north. Door 3 has
    // pivot {3000, 25000, 500} and so position {3, 0.5, -25}.
    placement.position = {static_cast<float>(k), 0.5f, -north / 1000.0f};
    placement.yaw = 0;
    placement.scale = {1, 1, 1};
    s.manifest.placements.push_back(placement);
  }
  return s;
}

// Flattens the status to text, so that passing and failing cases compare the same way.
std::string check(const Scene& s) {
  const Status status = check_workday_doors(s.doors, s.manifest, s.physical);
  return status ? "" : status.error().text();
}

constexpr std::string_view kGeometry = "workday door geometry/identity";

struct DoorCase {
  std::string name;
  std::string schema;
  int count;
  // Applied to a fresh valid scene before the check runs.
  std::function<void(Scene&)> edit;
  std::string_view error;
};

TEST(WorkdayDoors, Rules) {
  const std::string v1(kDoorsSchemaV1), v2(kDoorsSchemaV2), v3(kDoorsSchemaV3);
  // Both helpers take the door number counted from 1 and return a reference, so an edit changes
  // the scene itself. The cases capture them by reference and must therefore run inside this test.
  auto door = [](Scene& s, int k) -> Door& { return s.doors.doors[k - 1]; };
  auto place = [](Scene& s, int k) -> Placement& { return s.manifest.placements[k - 1]; };
  const std::vector<DoorCase> cases = {
      {"four doors under /1", v1, 4, [](Scene&) {}, ""},
      {"seven doors under /2", v2, 7, [](Scene&) {}, ""},
      {"fifteen doors under /3", v3, 15, [](Scene&) {}, ""},
      {"four doors under /2", v2, 4, [](Scene&) {}, "workday door schema/count"},
      {"seven doors under /1", v1, 7, [](Scene&) {}, "workday door schema/count"},
      {"unknown schema", "velquor.v4.workday-doors/4", 4, [](Scene&) {},
       "workday door schema/count"},
      {"index equal to the placement count", v1, 4,
       [&](Scene& s) { door(s, 4).placement_index = 4; }, "door placement"},
      {"identity fault before a bad index", v1, 4,
       [&](Scene& s) {
         // Door 2 is reached before door 4, so its identity error wins over the "door placement"
         // error of the index 9.
         door(s, 2).placement_id = "elsewhere";
         door(s, 4).placement_index = 9;
       },
       kGeometry},
      {"ids 1, 2, 4, 3", v1, 4,
       [&](Scene& s) {
         // Both ids stay unique and in range; only their order is wrong.
         door(s, 3).id = 4;
         door(s, 4).id = 3;
       },
       kGeometry},
      {"placement without id", v1, 4, [&](Scene& s) { place(s, 1).id.reset(); }, kGeometry},
      {"door 8 at north 19999 in cell 2", v3, 15,
       [&](Scene& s) {
         // The placement moves along with the pivot, otherwise the hinge comparison would fail and
         // hide the result of the cell rule.
         door(s, 8).pivot_enu_mm[1] = 19999;
         place(s, 8).position[2] = -19.999f;
       },
       ""},
      {"door 8 at north 20000", v3, 15,
       [&](Scene& s) {
         // North 20000 belongs to cell 1 while door 8 still claims cell 2.
         door(s, 8).pivot_enu_mm[1] = 20000;
         place(s, 8).position[2] = -20.0f;
       },
       kGeometry},
      {"door 7 at north 19999 in cell 2", v3, 15,
       [&](Scene& s) {
         // The cell now agrees with the position, so what fails is the rule that doors below 8
         // belong to cell 1.
         door(s, 7).pivot_enu_mm[1] = 19999;
         door(s, 7).owner_cell = 2;
         place(s, 7).position[2] = -19.999f;
       },
       kGeometry},
      {"same placement index twice", v1, 4,
       [&](Scene& s) {
         // Door 2 becomes a consistent user of placement 0, with matching id and pivot, so that
         // only the repeated index is left to refuse.
         door(s, 2).placement_index = 0;
         door(s, 2).placement_id = "door_1";
         door(s, 2).pivot_enu_mm = door(s, 1).pivot_enu_mm;
       },
       kGeometry},
      {"same placement id under another index", v1, 4,
       [&](Scene& s) {
         // Placement 2 takes the same id, so the index stays unique and the repeated id is what
         // fails.
         place(s, 2).id = "door_1";
         door(s, 2).placement_id = "door_1";
       },
       kGeometry},
      {"placement id of 129 bytes", v1, 4,
       [&](Scene& s) {
         // Both sides change together here and in the next cases; a mismatch would fail the
         // identity comparison before the id's own rule is reached.
         place(s, 1).id = std::string(129, 'a');
         door(s, 1).placement_id = std::string(129, 'a');
       },
       kGeometry},
      {"placement id of 128 bytes", v1, 4,
       [&](Scene& s) {
         place(s, 1).id = std::string(128, 'a');
         door(s, 1).placement_id = std::string(128, 'a');
       },
       ""},
      {"empty placement id", v1, 4,
       [&](Scene& s) {
         place(s, 1).id = "";
         door(s, 1).placement_id = "";
       },
       kGeometry},
      {"placement id with a byte 0x80", v1, 4,
       [&](Scene& s) {
         // The first byte value outside ASCII.
         place(s, 1).id = "door\x80";
         door(s, 1).placement_id = "door\x80";
       },
       kGeometry},
      {"pivot on the domain's bounds", v1, 4,
       [&](Scene& s) {
         // Door 1 stands at east 1000 and all four doors at north 25000, so the pivots touch the
         // bounds, which count as inside.
         s.physical.domain.east[0] = 1000;
         s.physical.domain.north[1] = 25000;
       },
       ""},
      {"pivot a millimetre east of the domain", v1, 4,
       [&](Scene& s) { s.physical.domain.east[1] = 3999; }, kGeometry},
      {"pivot up beyond the world", v1, 4,
       [&](Scene& s) {
         // The domain has no bound for up, so this exercises the world limit of 1000000 mm.
         door(s, 1).pivot_enu_mm[2] = 1000001;
         place(s, 1).position[1] = 1000.001f;
       },
       kGeometry},
      {"closed yaw -1", v1, 4, [&](Scene& s) { door(s, 1).closed_yaw_millidegrees = -1; },
       kGeometry},
      {"closed yaw 360000", v1, 4,
       [&](Scene& s) { door(s, 1).closed_yaw_millidegrees = 360000; }, kGeometry},
      {"open delta 0", v1, 4, [&](Scene& s) { door(s, 1).open_delta_millidegrees = 0; },
       kGeometry},
      {"open delta 45000", v1, 4, [&](Scene& s) { door(s, 1).open_delta_millidegrees = 45000; },
       kGeometry},
      {"no triangles", v1, 4, [&](Scene& s) { door(s, 1).local_triangles.clear(); }, kGeometry},
      {"256 triangles", v1, 4,
       [&](Scene& s) { door(s, 1).local_triangles.resize(256); }, ""},
      {"257 triangles", v1, 4,
       [&](Scene& s) { door(s, 1).local_triangles.resize(257); }, kGeometry},
      {"leaf coordinate 10000", v1, 4,
       [&](Scene& s) { door(s, 1).local_triangles[0][1][2] = -10000; }, ""},
      {"leaf coordinate 10001", v1, 4,
       [&](Scene& s) { door(s, 1).local_triangles[0][1][2] = 10001; }, kGeometry},
      {"scale 1.0000001", v1, 4,
       [&](Scene& s) { place(s, 3).scale[2] = std::nextafter(1.0f, 2.0f); }, kGeometry},
      {"scale NaN", v1, 4,
       [&](Scene& s) { place(s, 3).scale[0] = std::numeric_limits<float>::quiet_NaN(); },
       kGeometry},
      {"hinge 0.2 mm east of its placement", v1, 4,
       [&](Scene& s) { place(s, 1).position[0] = 1.0002f; }, kGeometry},
      {"hinge 0.2 mm north of its placement", v1, 4,
       [&](Scene& s) { place(s, 1).position[2] = -25.0002f; }, kGeometry},
      {"closed yaw matches a quarter turn", v1, 4,
       [&](Scene& s) {
         // A quarter turn in radians; times 57.29578 and 1000 it comes to about 90000
         // millidegrees, within the tolerance of 1.
         place(s, 1).yaw = 1.5707964f;
         door(s, 1).closed_yaw_millidegrees = 90000;
       },
       ""},
      {"closed yaw half a millidegree off", v1, 4,
       [&](Scene& s) { place(s, 1).yaw = 0.0005f / 57.29578f; }, ""},
      {"closed yaw 2 millidegrees off", v1, 4,
       [&](Scene& s) { door(s, 1).closed_yaw_millidegrees = 2; }, kGeometry},
      // The heading is compared as written: a yaw just below a full turn is not heading 0.
      {"no wrap of a full turn", v1, 4,
       [&](Scene& s) { place(s, 1).yaw = 6.2831850f; }, kGeometry},
  };
  for (const auto& c : cases) {
    // A new scene for each case keeps one edit from leaking into the next.
    Scene s = scene_of(c.schema, c.count);
    c.edit(s);
    EXPECT_EQ(check(s), c.error) << c.name;
  }
}

TEST(WorkdayDoors, ReaderNamesItsRecords) {
  // The document has no doors field, and the error has to mention it.
  const auto missing = read_workday_doors(R"({"schema":"velquor.v4.workday-doors/1"})");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().text().find("doors"), std::string::npos);
  // Doors may be written as arrays in field order; this one is refused because its pivot has two
  // coordinates instead of three.
  const auto short_point = read_workday_doors(
      R"({"schema":"s","doors":[[1,0,"a",1,[0,0],0,90000,[]]]})");
  ASSERT_FALSE(short_point);
  // An unknown field is an error, not ignored, and the message names it.
  const auto extra = read_workday_doors(
      R"({"schema":"s","doors":[{"id":1,"placement_index":0,"placement_id":"a","owner_cell":1,)"
      R"("pivot_enu_mm":[0,0,0],"closed_yaw_millidegrees":0,"open_delta_millidegrees":90000,)"
      R"("local_triangles":[],"hinge":1}]})");
  ASSERT_FALSE(extra);
  EXPECT_NE(extra.error().text().find("hinge"), std::string::npos) << extra.error().text();
}

TEST(WorkdayDoors, ReadingPrettyTextGivesTheCompactEncoding) {
  // The input differs from the canonical form in three ways: extra whitespace, doors before
  // schema, and the door as a positional array. The output uses objects with the fields in their
  // declared order.
  const auto pretty = read_workday_doors(
      "{ \"doors\" : [ [ 1, 0, \"a\", 1, [ 0, -2, 3 ], 0, -90000,\n"
      "  [ [ [1,2,3], [4,5,6], [7,8,9] ] ] ] ],\n  \"schema\" : \"velquor.v4.workday-doors/1\" }");
  ASSERT_TRUE(pretty) << pretty.error().text();
  EXPECT_EQ(encode_workday_doors(*pretty),
            R"({"schema":"velquor.v4.workday-doors/1","doors":[{"id":1,"placement_index":0,)"
            R"("placement_id":"a","owner_cell":1,"pivot_enu_mm":[0,-2,3],)"
            R"("closed_yaw_millidegrees":0,"open_delta_millidegrees":-90000,)"
            R"("local_triangles":[[[1,2,3],[4,5,6],[7,8,9]]]}]})");
}

// Gives two lowercase digits per byte after a leading x, so "a" becomes x61. The x keeps an empty
// string visible as a field of its own in a space-separated line.
std::string hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out = "x";
  // Unsigned, so that bytes from 0x80 up shift to an index of 8 to 15, not a negative one.
  for (const unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// Writes one door set as a single line. Strings go as hex because an id may contain spaces or
// newlines, which would split the line. Each door's triangle count precedes its coordinates, nine
// numbers per triangle, which tells a reader where the next door starts.
std::string reference_line(const Doors& doors) {
  std::string line = hex(doors.schema);
  for (const Door& d : doors.doors) {
    line += " " + std::to_string(d.id) + " " + std::to_string(d.placement_index) + " " +
            hex(d.placement_id) + " " + std::to_string(d.owner_cell);
    for (const auto c : d.pivot_enu_mm) line += " " + std::to_string(c);
    line += " " + std::to_string(d.closed_yaw_millidegrees) + " " +
            std::to_string(d.open_delta_millidegrees) + " " +
            std::to_string(d.local_triangles.size());
    for (const auto& t : d.local_triangles) {
      for (const auto& p : t) {
        for (const auto c : p) line += " " + std::to_string(c);
      }
    }
  }
  return line;
}

// Every case through one Python process that writes the compact form on its own.
std::vector<std::string> reference_encodings(const std::vector<Doors>& cases) {
  platform::testing::TempDir dir;
  const auto input = dir / "doors.txt";
  const auto output = dir / "encoded.txt";
  {
    // The inner scope closes the stream, so the whole input is on disk before Python starts.
    std::ofstream out(input);
    for (const auto& doors : cases) out << reference_line(doors) << '\n';
  }
  const char* source = std::getenv("KQ_SOURCE_DIR");
  const std::string script =
      std::string(source ? source : ".") + "/kq/content/workday_era/doors_reference.py";
  const std::string command =
      "/usr/bin/python3 '" + script + "' < '" + input.string() + "' > '" + output.string() + "'";
  // A failed run gives an empty list, which the caller's size assertion turns into a test failure.
  if (std::system(command.c_str()) != 0) return {};
  std::vector<std::string> encodings;
  std::ifstream in(output);
  for (std::string line; std::getline(in, line);) encodings.push_back(line);
  return encodings;
}

TEST(WorkdayDoors, EncodingMatchesAnIndependentWriter) {
  std::vector<Doors> cases;
  cases.push_back({std::string(kDoorsSchemaV1), {}});  // no doors: "doors":[]
  cases.push_back(scene_of(std::string(kDoorsSchemaV1), 4).doors);
  cases.push_back(scene_of(std::string(kDoorsSchemaV3), 15).doors);
  // Two doors under a schema that requires seven: encoding does not apply the door rules, so this
  // set can hold values the check would refuse.
  Doors odd = scene_of(std::string(kDoorsSchemaV2), 2).doors;
  // 2^64 - 1 does not fit a double exactly, so it shows whether integers are written without
  // rounding.
  odd.doors[0].owner_cell = std::numeric_limits<std::uint64_t>::max();
  odd.doors[0].open_delta_millidegrees = -90000;
  odd.doors[0].pivot_enu_mm = {std::numeric_limits<std::int32_t>::min(), 0,
                               std::numeric_limits<std::int32_t>::max()};
  // Mixes characters that JSON must escape (quote, backslash, control bytes) with ones it may
  // leave alone (0x7f, slash, a two-byte UTF-8 letter), so both writers must make the same
  // choices.
  odd.doors[0].placement_id = "q\"uote\\back\nline\x01\x1f\x7f/\xc3\xa9\b\t\f\r";
  odd.doors[1].local_triangles.clear();
  odd.doors[1].id = 65535;
  odd.doors[1].placement_index = 65535;
  cases.push_back(odd);
  Doors reversed = scene_of(std::string(kDoorsSchemaV1), 4).doors;
  std::reverse(reversed.doors.begin(), reversed.doors.end());
  cases.push_back(reversed);

  const auto expected = reference_encodings(cases);
  // Must stop the test on a mismatch, since the loop below indexes `expected` by case.
  ASSERT_EQ(expected.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // Drops the leading x, which the reference output does not carry.
    EXPECT_EQ(hex(encode_workday_doors(cases[i])).substr(1), expected[i]) << "case " << i;
  }
  // Values that differ only in the order of their doors, or in an escaped byte, differ.
  EXPECT_NE(encode_workday_doors(cases[1]), encode_workday_doors(cases[4]));
  // The last byte changes from a carriage return to a newline.
  Doors other = odd;
  other.doors[0].placement_id.back() = '\n';
  EXPECT_NE(encode_workday_doors(odd), encode_workday_doors(other));
  // A list of doors is the array of their objects.
  EXPECT_EQ(serialize_door_list(cases[1].doors),
            "[" + serialize_workday_door(cases[1].doors[0]) + "," +
                serialize_workday_door(cases[1].doors[1]) + "," +
                serialize_workday_door(cases[1].doors[2]) + "," +
                serialize_workday_door(cases[1].doors[3]) + "]");
}

}  // namespace
}  // namespace kq::content::workday
