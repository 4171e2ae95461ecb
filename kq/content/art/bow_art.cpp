/*
 * Converts the bow art section between JSON text, JSON value and struct, and checks that a struct
 * keeps the bow contract. Reading does not run the check, so check_bow_art is a separate step. It
 * stops at the first broken rule, and one text serves for all of them, so the error does not tell
 * which rule it was.
 */
#include "kq/content/art/bow_art.h"

#include <cmath>

#include "kq/content/art/art_value.h"

namespace kq::content {

Result<bow_art::Art> read_bow_art(std::string_view text) { return json::read<bow_art::Art>(text); }

Result<bow_art::Art> bow_art_from_value(const json::Value& value) { return art::from_value<bow_art::Art>(value); }

void serialize_bow_art(std::string& out, const bow_art::Art& section) { json::append(out, section); }

Result<json::Value> bow_art_to_value(const bow_art::Art& section) { return art::to_value(section); }


namespace {

// Column by column: the fourth row is (0, 0, 0, 1).
bool is_affine(const bow_art::Transform& t) {
  for (float v : t) {
    if (!std::isfinite(v)) return false;
  }
  // These elements end the four columns. Negative zero equals 0.0f and passes.
  return t[3] == 0.0f && t[7] == 0.0f && t[11] == 0.0f && t[15] == 1.0f;
}

}  // namespace

Status check_bow_art(const bow_art::Art& art, std::string_view body_fit) {
  const auto broken = [] { return fail("bow art contract"); };
  if (art.schema != "velquor.v4.bow-art/1") return broken();
  if (art.definition != 8) return broken();
  if (art.clips != std::vector<std::string>{"BowDraw", "BowAim", "BowRelease"}) return broken();
  if (art.joints != std::vector<std::string>{"bow.limb", "bow.nock", "bow.arrow"}) return broken();
  if (art.attach_joint != "hand.L") return broken();
  // Negating the range refuses NaN along with 0 and 1.
  if (!(art.release_phase > 0.0f && art.release_phase < 1.0f)) return broken();
  if (art.fits.empty() || art.fits.size() > 4) return broken();
  if (!art.fits.contains(std::string(body_fit))) return broken();
  // Covers the fits of other bodies too, not just body_fit.
  for (const auto& [name, fit] : art.fits) {
    for (const auto& transform : fit.carry) {
      if (!is_affine(transform)) return broken();
    }
  }
  return ok();
}

}  // namespace kq::content
