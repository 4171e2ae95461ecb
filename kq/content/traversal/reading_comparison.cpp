// The reading era: a bookshelf and a lectern (two placements, two assets, their solid rows) and
// the books art section over the newest water era; nothing else changes.
#include <cmath>

#include "kq/content/art/art_value.h"
#include "kq/content/chain/content_digest.h"
#include "kq/content/traversal/traversal_comparison.h"

namespace kq::content::traversal {

namespace {

// The selection must name this story exactly, while the two approval codes below are matched as
// the beginning of an approval text, so "M-43 ok" passes for "M-43".
constexpr std::string_view kStory = "E08-D01B";
constexpr std::string_view kStationsCode = "M-43";
constexpr std::string_view kBooksCode = "M-52";
// Must equal the sum of the two stations' own counts: with 480 and 128 the provenance ranges come
// out as [0,480] and [480,608], ending at this total.
constexpr std::uint64_t kStationSolids = 608;
constexpr std::string_view kItems[] = {"quill", "book", "letter"};

// Puts the one prefix before every refusal made here, so "doors" comes out as "reading era doors".
// The tests compare the whole text.
Status reading_era_error(std::string_view text) { return fail("reading era " + std::string(text)); }

// Builds the one provenance element that is accepted for a station, which is then compared as a
// whole, so a missing or additional key refuses. With first 480 and 128 solids the range is
// [480,608], its end being exclusive.
json::Value station_entry(const Station& station, std::uint64_t first) {
  json::Value entry{json::Object{}};
  entry.set("append", json::Value("solids"));
  entry.set("role", json::Value("inn_pastimes"));
  entry.set("appended", json::Value(json::Array{json::Value(first), json::Value(first + station.solids)}));
  entry.set("placement", json::Value(station.placement));
  entry.set("model_sha256", json::Value(station.model_sha256));
  return entry;
}

// A value that is not an object counts as 0, so comparing with a nonzero count also refuses the
// wrong kind of value.
std::size_t member_count(const json::Value& value) {
  const json::Object* object = value.as_object();
  return object == nullptr ? 0 : object->size();
}

}  // namespace

// Four members are looked at and exactly four are allowed, so nothing unexamined can ride along in
// the entry.
bool stations_entry_matches(const json::Value& v, const Constants& c) {
  if (member_count(v) != 4) return false;
  if (!begins_with(member(v, "approval"), kStationsCode)) return false;
  if (!is_text(member(v, "record"), c.stations_record_sha256)) return false;
  json::Array placements;
  json::Value assets{json::Object{}};
  for (const Station& station : c.stations) {
    placements.emplace_back(station.placement);
    assets.set(std::string(station.placement), json::Value(station.model_sha256));
  }
  // The placements are an array and must follow the order of the constants; the assets are looked
  // up by name.
  return member(v, "placements") == json::Value(std::move(placements)) && member(v, "assets") == assets;
}

// True means a difference. An item that the section does not pin counts as one, even if the entry
// names it.
bool books_items_differ(const FilePinMap& items, const json::Value& entry) {
  for (const std::string_view name : kItems) {
    const auto it = items.find(std::string(name));
    if (it == items.end() || !is_text(member(entry, name), it->second.sha256)) return true;
  }
  return false;
}

// True at the first difference. The loop stops at the shorter list and does not report a missing
// placement, so the caller has to hold the number of added placements first.
bool stations_placements_differ(std::span<const Placement> added, const Constants& c,
                                const FilePinMap& before_assets, const FilePinMap& after_assets) {
  for (std::size_t k = 0; k < added.size() && k < c.stations.size(); ++k) {
    const Placement& placement = added[k];
    const Station& station = c.stations[k];
    const std::string name(station.placement);
    // One name serves as placement id, asset name and key of the model's pin.
    if (!placement.id || *placement.id != name || placement.asset != name || placement.render_faces) {
      return true;
    }
    if (before_assets.contains(name)) return true;
    const auto pin = after_assets.find(name);
    if (pin == after_assets.end() || pin->second.sha256 != station.model_sha256 ||
        pin->second.bytes != station.model_bytes) {
      return true;
    }
    // Scale is compared exactly, unlike yaw and position: the next float above 1 already refuses.
    for (const float scale : placement.scale) {
      if (scale != 1.0f) return true;
    }
    // The constants are doubles and the placement holds floats, so an exact comparison would
    // refuse correct values. A yaw near 4.712 is off by at most about 0.00000024 after rounding,
    // well inside the tolerance.
    if (std::abs(static_cast<double>(placement.yaw) - station.yaw) > 1e-6) return true;
    for (std::size_t i = 0; i < 3; ++i) {
      if (std::abs(static_cast<double>(placement.position[i]) - station.position[i]) > 1e-4) return true;
    }
  }
  return false;
}

// p is the predecessor and must carry a workday part; n is the new era. The checks run in a fixed
// order and the first refusal is returned, so moving one changes which text a faulty era gets.
Status compare_reading_era(const ContentSet& p, const ContentSet& n, const workday::Doors& doors,
                           const Selection& s, const Identity& row, const Context& context) {
  const Constants& c = context.constants;
  const WorkdayPart& w = *p.workday;
  const std::string_view water = c.era(kWaterEra);
  // The predecessor must be the water era by its own identity, by the row and by its last era
  // record; the emptiness test has to stand before back().
  if (hex_text(p.current_identity) != water || row.predecessor_sha256 != water ||
      w.era_records.empty() || w.era_records.back().identity != p.current_identity) {
    return reading_era_error("follows the newest water era only");
  }
  if (s.schema != kSelectionSchema || s.story != kStory || !s.art_adopted || s.climb ||
      s.predecessor_physical_sha256 != p.manifest.physical.sha256 || !s.withdrawn.floors.empty() ||
      !s.withdrawn.solids.empty() || !s.kept_solid.empty()) {
    return reading_era_error("selection");
  }
  const Physical& pp = p.physical;
  const Physical& np = n.physical;
  // The same counts are held three ways: as the selection states them, as the row pins them and as
  // the physical rows are.
  if (s.appended.floors != 0 || s.appended.solids != kStationSolids || s.totals.floors != row.floors ||
      s.totals.solids != row.solids || np.floors.size() != row.floors ||
      np.solids.size() != row.solids || np.climb.size() != row.climb_faces ||
      water_count(np) != row.waters) {
    return reading_era_error("selection");
  }

  // Comparing the beginning row by row keeps every retained solid at its index. Over 1000 solids
  // the row must say 1608, and a solid inserted among the first 1000 refuses even if the total
  // fits.
  if (row.solids != pp.solids.size() + kStationSolids || !begins_with_rows(np.solids, pp.solids)) {
    return reading_era_error("changes more than the stations' solids");
  }
  // The solids begin with the predecessor's (held above); the floors stay as they were.
  if (!KQ_TRY(keeps_rules_apart_from_rows(np, pp)) || np.floors != pp.floors) {
    return reading_era_error("changes more than the stations' solids");
  }

  // The size is tested before any element is indexed. Elements are positional: bookshelf range,
  // lectern range, stations, books. The third is read through its "stations" member alone, while
  // the fourth may have a single member.
  const json::Array* provenance = s.provenance.as_array();
  const bool provenance_ok =
      provenance != nullptr && provenance->size() >= 3 && provenance->size() == 4 &&
      (*provenance)[0] == station_entry(c.stations[0], 0) &&
      (*provenance)[1] == station_entry(c.stations[1], c.stations[0].solids) &&
      (*provenance)[2].find("stations") != nullptr &&
      stations_entry_matches(*(*provenance)[2].find("stations"), c) &&
      member_count((*provenance)[3]) == 1;
  if (!provenance_ok) return reading_era_error("provenance");

  if (!same_doors(doors, current_doors(w))) return reading_era_error("doors");
  // The section must be new with this era; a predecessor that already has books refuses.
  if (!n.manifest.books || p.manifest.books) return reading_era_error("books art");
  const books_art::Art& books = *n.manifest.books;
  KQ_TRY(check_books_art(books, n.manifest.fit));

  const json::Value& entry = member((*provenance)[3], "books");
  // Seven members are approval, record, gate, fits and the three items, each compared here, so an
  // eighth key refuses.
  const bool books_ok = member_count(entry) == 7 && begins_with(member(entry, "approval"), kBooksCode) &&
                        is_text(member(entry, "record"), c.books_record_sha256) &&
                        is_text(member(entry, "gate"), c.gate_sha256) &&
                        member(entry, "fits") == art::to_value(books.fits) &&
                        !books_items_differ(books.items, entry);
  if (!books_ok) return reading_era_error("books provenance");

  const Manifest& pm = p.manifest;
  const Manifest& nm = n.manifest;
  const std::size_t before_count = pm.placements.size();
  // The size tests must stay ahead of the subspan, which needs before_count to be no larger than
  // the new list.
  if (nm.assets.size() != row.max_assets || nm.placements.size() != row.placement_limit ||
      nm.placements.size() != before_count + 2 || nm.assets.size() != pm.assets.size() + 2 ||
      stations_placements_differ(std::span<const Placement>(nm.placements).subspan(before_count), c,
                                 pm.assets, nm.assets)) {
    return reading_era_error("stations' placements");
  }

  const auto directory = relative_predecessor_directory(p, n);
  if (!directory) return reading_era_error("predecessor root");
  // The placements hold no pin: they are compared as records, the rest as values.
  json::Value expected = KQ_TRY(manifest_to_value_apart_from_placements(pm));
  prefix_pin_paths(expected, *directory);
  // The physical file is new in this era and its rows were held above, so its pin is taken over
  // instead of compared.
  expected.set("physical", file_pin_to_value(nm.physical));
  // Takes away from a copy what the era may add: the books, the placements past before_count and
  // the two station assets. What is left must equal the predecessor's manifest, so any other
  // change shows up here.
  Manifest kept = nm;
  kept.books.reset();
  kept.placements.resize(before_count);
  for (const Station& station : c.stations) kept.assets.erase(std::string(station.placement));
  const json::Value retained = KQ_TRY(manifest_to_value_apart_from_placements(kept));
  if (expected != retained || !same_placement_values(pm.placements, kept.placements)) {
    return reading_era_error("changed the retained presentation");
  }
  return {};
}

}  // namespace kq::content::traversal
