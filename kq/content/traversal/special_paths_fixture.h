// The chain shared by the special-path tests of the traversal comparison, and their table runner.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <span>
#include <string>

#include "kq/content/traversal/traversal_comparison_fixture.h"

namespace kq::content::traversal::testing {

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
inline void run_cases(std::size_t row, std::span<const Case> cases) {
  for (const auto& c : cases) {
    Chain chain(row);
    c.change(chain);
    EXPECT_EQ(chain.compare(), c.expected) << c.name;
  }
}

}  // namespace kq::content::traversal::testing
