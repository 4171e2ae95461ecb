#include "tools/content-pack/readiness_pack.h"

#include <string_view>

#include "kq/base/hex.h"
#include "kq/base/sha256.h"
#include "kq/json/value.h"
#include "kq/json/writer.h"
#include "tools/content-pack/fitted_pack.h"

namespace kq::content_pack {

namespace {

using json::Value;

constexpr std::string_view kDefinitionsPath = "readiness/definitions.json";
constexpr std::string_view kRulesPath = "readiness/rules-proof.json";
constexpr std::string_view kPresentationPath = "readiness/presentation.json";

std::string sha256_text(std::string_view bytes) { return hex_lower(sha256_digest(as_bytes(bytes))); }

bool is_arm_joint(std::string_view name) {
  for (std::string_view limb : {"hand.L", "hand.R", "forearm.L", "forearm.R", "upperarm.L", "upperarm.R",
                                "wrist_support.L", "wrist_support.R"}) {
    if (name == limb) return true;
  }
  return name.starts_with("digit.");
}

Value input_pin(std::string_view bytes) {
  Value pin{json::Object{}};
  pin.set("bytes", Value(static_cast<std::uint64_t>(bytes.size())));
  pin.set("sha256", Value(sha256_text(bytes)));
  return pin;
}

// The fit of the presentation that agrees with the art fit `art`.
Value presentation_fit(const Value& art) {
  json::Array joints;
  for (const Value& name : *art.find("joint_names")->as_array()) {
    if (is_arm_joint(*name.as_text())) joints.push_back(name);
  }
  const Value& bindings = *art.find("bindings");
  Value fit{json::Object{}};
  fit.set("family", *art.find("family"));
  fit.set("named_rest_projection_sha256", *art.find("named_rest_projection_sha256"));
  fit.set("original_inputs", *art.find("original_inputs"));
  fit.set("rotation_joints", Value(std::move(joints)));
  fit.set("base_clips", Value(json::Array{Value("Walk"), Value("TwoHandWalk")}));
  fit.set("draw", *bindings.find("GreatswordDraw"));
  fit.set("stow", *bindings.find("GreatswordStow"));
  fit.set("incoming_seconds", Value(0.065));
  fit.set("stow_incoming_seconds", Value(std::uint64_t{0}));
  fit.set("outgoing_seconds", Value(0.065));
  return fit;
}

}  // namespace

std::string readiness_clocks_text() {
  return "{\"greatsword\":4,\"crouch_up\":60,\"prone_up\":120,\"transfer\":41}\n";
}

std::string readiness_constructor_bytes() { return model_bytes(1407, 3072); }

std::string readiness_rules_proof(const std::string& predecessor) {
  const PackFile clocks{std::string(kDefinitionsPath), readiness_clocks_text()};
  return "{\"schema\":\"velquor.v4.readiness-era/1\",\"predecessor\":" + predecessor +
         ",\"definitions\":" + pin_json(clocks) + "}\n";
}

std::string readiness_presentation_text(const Pack& pack, const PackFile& rules, const std::string& art_path) {
  const PackFile* art_file = find_file(pack, art_path);
  const Value art = *json::parse_value(art_file->bytes);
  Value fits{json::Object{}};
  for (const auto& [name, fit] : *art.find("fits")->as_object()) fits.set(name, presentation_fit(fit));
  // The pin in the members' usual order, as every pin of the pack is written.
  Value rules_pin{json::Object{{"path", Value(rules.path)},
                               {"sha256", Value(sha256_text(rules.bytes))},
                               {"bytes", Value(static_cast<std::uint64_t>(rules.bytes.size()))}}};
  Value p{json::Object{}};
  p.set("schema", Value("velquor.v4.readiness-presentation/1"));
  p.set("art_sha256", Value(sha256_text(art_file->bytes)));
  p.set("constructor_id", Value("gait-trs-transfer-rotations/1"));
  p.set("constructor", input_pin(readiness_constructor_bytes()));
  p.set("rules", std::move(rules_pin));
  p.set("fits", std::move(fits));
  return json::write_value(p) + "\n";
}

void add_readiness_era(Pack& pack, const ReadinessOptions& options, const std::string& era_path) {
  const std::string predecessor = pin_json(*find_file(pack, pack.root));
  const PackFile definitions = put_file(pack, std::string(kDefinitionsPath), options.definitions);
  std::string text = "{\"schema\":\"velquor.v4.readiness-era/1\",";
  if (options.reordered) {
    text += "\"definitions\":" + pin_json(definitions) + ",\"predecessor\":" + predecessor;
  } else {
    text += "\"predecessor\":" + predecessor + ",\"definitions\":" + pin_json(definitions);
  }
  if (options.presentation) {
    const PackFile rules = put_file(pack, std::string(kRulesPath), readiness_rules_proof(predecessor));
    const PackFile presentation =
        put_file(pack, std::string(kPresentationPath), readiness_presentation_text(pack, rules));
    text += ",\"presentation\":" + pin_json(presentation);
  }
  push_root(pack, era_path, text + "}\n");
}

Pack reference_readiness_pack(const ReadinessOptions& options) {
  Pack pack = reference_fitted_pack();
  add_readiness_era(pack, options);
  return pack;
}

std::string approved_readiness_header() {
  const Pack fitted = reference_fitted_pack();
  const std::string proof = readiness_rules_proof(pin_json(*find_file(fitted, fitted.root)));
  const std::string constructor = readiness_constructor_bytes();
  return "// Generated by reference-readiness-content from the reference content; do not edit.\n"
         "#pragma once\n\n#include <cstdint>\n#include <string_view>\n\n"
         "namespace kq::content::readiness {\n\n"
         "inline constexpr std::string_view kApprovedPredecessorSha256 = \"" +
         pack_identity(fitted) + "\";\n" +
         "inline constexpr std::string_view kApprovedFittedAncestorSha256 = \"" +
         fitted_stable_base_sha256() + "\";\n" +
         "inline constexpr std::uint64_t kRulesProofBytes = " + std::to_string(proof.size()) + ";\n" +
         "inline constexpr std::string_view kRulesProofSha256 = \"" + sha256_text(proof) + "\";\n" +
         "inline constexpr std::uint64_t kConstructorBytes = " + std::to_string(constructor.size()) + ";\n" +
         "inline constexpr std::string_view kConstructorSha256 = \"" + sha256_text(constructor) + "\";\n" +
         "\n}  // namespace kq::content::readiness\n";
}

}  // namespace kq::content_pack
