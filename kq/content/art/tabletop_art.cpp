/*
 * Reads and writes the tabletop section through the JSON codec and checks a section together with
 * a manifest. The check runs in a fixed order: schema and pins, then the bare table asset, then
 * one placement for each table of the tables document. It returns at the first rule that fails, so
 * the error text tells how far it got. A pin passes by its recorded digest and byte count alone,
 * without its file being read.
 */
#include "kq/content/art/tabletop_art.h"

#include <algorithm>

#include "kq/content/art/art_value.h"
#include "kq/content/art/reference_art_digests.h"
#include "kq/content/chain/embedded_documents.h"
#include "kq/content/manifest/content_manifest.h"

namespace kq::content {

Result<tabletop_art::Art> read_tabletop_art(std::string_view text) { return json::read<tabletop_art::Art>(text); }

Result<tabletop_art::Art> tabletop_art_from_value(const json::Value& value) { return art::from_value<tabletop_art::Art>(value); }

void serialize_tabletop_art(std::string& out, const tabletop_art::Art& section) { json::append(out, section); }

Result<json::Value> tabletop_art_to_value(const tabletop_art::Art& section) { return art::to_value(section); }

}  // namespace kq::content

namespace kq::content {

namespace {

constexpr std::string_view kBareTable = "tabletop.bare_table";

bool is_released(const FilePin& pin, std::string_view sha256, std::uint64_t bytes) {
  return pin.sha256 == sha256 && pin.bytes == bytes;
}

// A missing key counts as not released, so callers need no separate test for presence.
bool is_released(const FilePinMap& pins, std::string_view key, std::string_view sha256,
                 std::uint64_t bytes) {
  const auto it = pins.find(std::string(key));
  return it != pins.end() && is_released(it->second, sha256, bytes);
}

// The first placement carrying `id` places the bare table, and no later one carries `id`.
bool placed_once(const std::vector<Placement>& placements, const std::string& id) {
  // A placement without an id never matches, so it neither satisfies a table nor counts as a
  // repeat.
  const auto carries = [&](const Placement& p) { return p.id && *p.id == id; };
  const auto first = std::find_if(placements.begin(), placements.end(), carries);
  if (first == placements.end() || first->asset != kBareTable) return false;
  // The test above has ruled out end(), so first + 1 is at most end() and the second search is
  // valid.
  return std::find_if(first + 1, placements.end(), carries) == placements.end();
}

}  // namespace

Status check_tabletop_art(const tabletop_art::Art& art, const Manifest& manifest) {
  return check_tabletop_art(art, manifest, embedded_documents());
}

Status check_tabletop_art(const tabletop_art::Art& art, const Manifest& manifest,
                          EmbeddedDocuments& documents) {
  const auto broken = [] { return fail("tabletop art contract"); };
  if (art.schema != "velquor.v4.tabletop-art/1") return broken();
  if (!is_released(art.chess, art::kChessArtSha256, 2816376)) return broken();
  if (art.dominoes && !is_released(*art.dominoes, art::kDominoesArtSha256, 2442260)) return broken();
  // With exactly two entries, the two named lookups below leave no room for another bank, and the
  // fit has to be one of those two names.
  if (art.reach.size() != 2) return broken();
  if (!art.reach.contains(manifest.fit)) return broken();
  if (!manifest.rest) return broken();
  if (!is_released(art.reach, "male_adult_thin", art::kMaleReachBankSha256, 850576) ||
      !is_released(art.reach, "female_adult_thin", art::kFemaleReachBankSha256, 849912)) {
    return fail("tabletop reach bank");
  }
  if (!is_released(manifest.assets, kBareTable, art::kBareTableSha256, 641964)) {
    return fail("tabletop bare table asset");
  }
  // Loaded last, so a fault in the pins or the asset is reported even when this document cannot
  // load.
  const tables::Tables* tables = KQ_TRY(documents.tables());
  for (const auto& table : tables->tables) {
    if (!placed_once(manifest.placements, table.placement_id)) {
      return fail("tabletop bare table placement");
    }
  }
  return ok();
}

}  // namespace kq::content
