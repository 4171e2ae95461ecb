// The readiness presentation: per fit of the loaded fitted weapon art, the arm joints the
// transfer rotates, the base clips, the draw and stow bindings and the transfer timings, with
// the constructor that made it and the rules proof it cites. Every fit is held to the fit of
// the same name in the fitted art an earlier era loaded.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/content/chain/file_pin.h"
#include "kq/content/fitted/greatsword_art.h"
#include "kq/content/readiness/readiness_constants.h"
#include "kq/json/codec.h"

namespace kq::content::readiness_presentation {

inline constexpr std::string_view kSchema = "velquor.v4.readiness-presentation/1";
inline constexpr std::string_view kConstructorId = "gait-trs-transfer-rotations/1";
inline constexpr std::uint64_t kByteBound = 65536;
inline constexpr std::uint64_t kRulesProofBound = 16384;
// The arm joints of a fit: both hands, forearms, upper arms and wrist supports, and the fingers.
inline constexpr std::size_t kRotationJoints = 38;

struct Fit {
  std::uint8_t family = 0;
  std::string named_rest_projection_sha256;
  std::map<std::string, greatsword_art::InputPin> original_inputs;
  std::vector<std::string> rotation_joints;
  std::vector<std::string> base_clips;
  greatsword_art::Binding draw;
  greatsword_art::Binding stow;
  float incoming_seconds = 0;
  float stow_incoming_seconds = 0;
  float outgoing_seconds = 0;
};

struct Presentation {
  std::string schema;
  std::string art_sha256;
  std::string constructor_id;
  greatsword_art::InputPin constructor;
  FilePin rules;
  std::map<std::string, Fit> fits;
};

// "hand.L", "hand.R", "forearm.L", "forearm.R", "upperarm.L", "upperarm.R", "wrist_support.L",
// "wrist_support.R", or a name that begins with "digit.".
bool is_arm_joint(std::string_view name);
std::set<std::string> collect_arm_joints(std::span<const std::string> names);
std::set<std::string> collect_joint_set(std::span<const std::string> names);

// The presentation document against the loaded fitted art and the approved constructor.
Result<Presentation> check_readiness_presentation(
    ByteView bytes, const greatsword_art::Art& art,
    const readiness::ApprovedContent& approved = readiness::approved_content());

}  // namespace kq::content::readiness_presentation

template <>
struct kq::json::Fields<kq::content::readiness_presentation::Fit> {
  using T = kq::content::readiness_presentation::Fit;
  static constexpr std::string_view name = "Fit";
  static constexpr auto list =
      FieldList{field("family", &T::family),
                 field("named_rest_projection_sha256", &T::named_rest_projection_sha256),
                 field("original_inputs", &T::original_inputs),
                 field("rotation_joints", &T::rotation_joints),
                 field("base_clips", &T::base_clips),
                 field("draw", &T::draw),
                 field("stow", &T::stow),
                 field("incoming_seconds", &T::incoming_seconds),
                 field("stow_incoming_seconds", &T::stow_incoming_seconds),
                 field("outgoing_seconds", &T::outgoing_seconds)};
};

template <>
struct kq::json::Fields<kq::content::readiness_presentation::Presentation> {
  using T = kq::content::readiness_presentation::Presentation;
  static constexpr std::string_view name = "Presentation";
  static constexpr auto list =
      FieldList{field("schema", &T::schema),         field("art_sha256", &T::art_sha256),
                 field("constructor_id", &T::constructor_id), field("constructor", &T::constructor),
                 field("rules", &T::rules),           field("fits", &T::fits)};
};
