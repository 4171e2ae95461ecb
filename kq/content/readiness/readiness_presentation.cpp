/*
 * Decodes a readiness presentation document and admits it only when it agrees with the loaded
 * fitted art and the approved constructor. The entry point tests size, strict decoding, provenance
 * and the rules pin in that order, then holds each fit to the art fit of the same name. The first
 * failure is returned and the later checks do not run. Joint lists are reduced to sets before they
 * are compared, so their order does not matter but their lengths are tested separately.
 */
#include "kq/content/readiness/readiness_presentation.h"

#include <array>

#include "kq/content/chain/content_digest.h"
#include "kq/content/fitted/fitted_art_check.h"
#include "kq/content/readiness/readiness_records.h"
#include "kq/json/content_codecs.h"
#include "kq/json/value.h"

namespace kq::content::readiness_presentation {

namespace {

constexpr std::string_view kFitDiffers = "readiness presentation fit/source/clocks";

// The single-precision value nearest 0.065.
constexpr float kTransferSeconds = 0.065f;

// Both sides are built from sorted maps, so equal pins give equal values, and an added, missing or
// changed pin makes them differ.
json::Value input_pins_to_value(const std::map<std::string, greatsword_art::InputPin>& pins) {
  json::Value value{json::Object{}};
  for (const auto& [name, pin] : pins) value.set(name, fitted::serialize_input_pin(pin));
  return value;
}

// Whether `binding` equals the art fit's binding `name`; a fit without it matches nothing.
bool same_binding(const greatsword_art::Fit& art_fit, std::string_view name,
                  const greatsword_art::Binding& binding) {
  const auto it = art_fit.bindings.find(std::string(name));
  return it != art_fit.bindings.end() &&
         fitted::serialize_fitted_binding(binding) == fitted::serialize_fitted_binding(it->second);
}

Status check_fit(const std::string& name, const Fit& fit, const greatsword_art::Art& art) {
  // A name the art does not have ends the check here with the lookup's own error, before any field
  // is compared.
  const greatsword_art::Fit* art_fit = KQ_TRY(fitted::find_fitted_art_fit(art, name));
  if (fit.family != art_fit->family ||
      fit.named_rest_projection_sha256 != art_fit->named_rest_projection_sha256 ||
      input_pins_to_value(fit.original_inputs) != input_pins_to_value(art_fit->original_inputs)) {
    return fail(std::string(kFitDiffers));
  }
  // Single-precision equality: a negative zero is zero.
  if (fit.incoming_seconds != kTransferSeconds || fit.stow_incoming_seconds != 0.0f ||
      fit.outgoing_seconds != kTransferSeconds) {
    return fail(std::string(kFitDiffers));
  }
  if (!same_binding(*art_fit, "GreatswordDraw", fit.draw) ||
      !same_binding(*art_fit, "GreatswordStow", fit.stow)) {
    return fail(std::string(kFitDiffers));
  }
  // The set drops duplicates, so the length is tested too: Walk, TwoHandWalk, Walk gives the right
  // set but has three entries.
  if (fit.base_clips.size() != 2 ||
      json::collect_sorted_keys(fit.base_clips) != std::set<std::string>{"TwoHandWalk", "Walk"}) {
    return fail("readiness presentation base context domain");
  }
  const std::set<std::string> arm = collect_arm_joints(art_fit->joint_names);
  // The art itself must have 38 distinct arm joints. The list length then rules out repeats: 39
  // entries with one joint named twice give the same set and are still refused.
  if (collect_joint_set(fit.rotation_joints) != arm || arm.size() != kRotationJoints ||
      fit.rotation_joints.size() != kRotationJoints) {
    return fail("readiness presentation rotation ownership");
  }
  return ok();
}

}  // namespace

bool is_arm_joint(std::string_view name) {
  static constexpr std::array<std::string_view, 8> kLimbs = {
      "hand.L",     "hand.R",     "forearm.L",       "forearm.R",
      "upperarm.L", "upperarm.R", "wrist_support.L", "wrist_support.R"};
  for (const auto limb : kLimbs) {
    if (name == limb) return true;
  }
  return name.starts_with("digit.");
}

std::set<std::string> collect_arm_joints(std::span<const std::string> names) {
  std::set<std::string> arm;
  for (const auto& name : names) {
    if (is_arm_joint(name)) arm.insert(name);
  }
  return arm;
}

std::set<std::string> collect_joint_set(std::span<const std::string> names) {
  return {names.begin(), names.end()};
}

Result<Presentation> check_readiness_presentation(ByteView bytes, const greatsword_art::Art& art,
                                                  const readiness::ApprovedContent& approved) {
  if (bytes.size() > kByteBound) return fail("readiness presentation byte bound");
  Presentation p = KQ_TRY(json::read_strict<Presentation>(as_text(bytes)));

  std::string art_sha256;
  append_digest_hex(art.art_digest, art_sha256);
  // The digest is compared as text, so the same digest in upper case is refused. A presentation
  // may cover fewer fits than the art, but not zero and not more.
  if (p.schema != kSchema || p.art_sha256 != art_sha256 || p.constructor_id != kConstructorId ||
      p.constructor.bytes != approved.constructor_bytes ||
      p.constructor.sha256 != approved.constructor_sha256 || p.fits.empty() ||
      p.fits.size() > art.fits.size()) {
    return fail("readiness presentation provenance");
  }
  KQ_TRY(check_fitted_file_pin(p.rules));
  if (p.rules.bytes > kRulesProofBound) return fail("readiness rules proof bound");
  // The map is walked in name order, so when several fits are bad the error is that of the first
  // name.
  for (const auto& [name, fit] : p.fits) KQ_TRY(check_fit(name, fit, art));
  return p;
}

}  // namespace kq::content::readiness_presentation
