// Fitted weapon (greatsword) art: per body fit, the pinned sword and animation banks, the clip
// bindings, the grip and mount transforms, the draw and stow transfers with their cues, an
// optional additive layer, the input files the fit was made from and the skeleton's joints.
//
// The readers check shape and types only (keys, kinds, integer ranges); every rule on the values
// belongs to the fitted art check. A record is an object of exactly its keys or an array of its
// values in declaration order; `layer` is the one member that may be missing or null.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "kq/base/error.h"
#include "kq/base/sha256.h"
#include "kq/content/chain/file_pin.h"
#include "kq/json/codec.h"
#include "kq/json/value.h"

namespace kq::content::greatsword_art {

// Four rows of four 32-bit floats, rows in the order given.
using Matrix = std::array<std::array<float, 4>, 4>;

struct Binding {
  std::string source;  // the bank the clip comes from
  std::string clip;
  float duration_seconds = 0;
  bool looping = false;
  bool hold_last_pose = false;
  std::string condition;  // the weapon state the binding applies in
};

struct ItemBinding {
  std::uint8_t visible_count = 0;
  std::string from_joint;
  std::string to_joint;
  float switch_normalized = 0;
  Matrix hand_to_tool{};
  Matrix spine_to_tool{};
  std::string track_role;
};

struct Cue {
  std::string name;
  float time_normalized = 0;
};

struct Transfer {
  ItemBinding item_binding;
  std::vector<Cue> events;
};

struct Layer {
  FilePin bank;
  std::string clip;
  std::vector<std::string> rotation_joints;
  float duration_seconds = 0;
};

struct InputPin {
  std::uint64_t bytes = 0;
  std::string sha256;
};

struct Fit {
  std::uint8_t family = 0;
  bool playable = false;
  bool calibration_only = false;
  FilePin sword_world;
  std::map<std::string, FilePin> banks;
  std::map<std::string, Binding> bindings;
  Matrix hand_to_tool{};
  Matrix secondary_tool_to_hand{};
  Matrix spine_to_tool{};
  std::map<std::string, Transfer> readiness;
  std::optional<Layer> layer;
  std::map<std::string, InputPin> original_inputs;
  std::vector<std::string> joint_names;
  std::string named_rest_projection_sha256;
};

// A fitted art candidate. `pack_root` and `art_digest` are no keys of the document: the art check
// sets the digest (the SHA-256 of the document's bytes), the era step the pack root.
struct Art {
  std::string schema;
  std::string candidate_sha256;
  std::map<std::string, Fit> fits;
  std::filesystem::path pack_root;
  Digest art_digest{};
};

// The compiled invariant contract: the reference fits (every file pin the invariant pin) and,
// per fit, its bank descriptors, held as read.
struct Contract {
  std::string schema;
  std::map<std::string, Fit> fits;
  std::map<std::string, std::map<std::string, json::Value>> banks;
};

}  // namespace kq::content::greatsword_art

namespace kq::content::fitted {

// ---- readers ----

// A candidate from its strict value, `art_digest` zero.
Result<greatsword_art::Art> fitted_art_from_value(const json::Value& value);
// One fit from a value (the readiness and grounded defeat documents read fits no other way).
Result<greatsword_art::Fit> fitted_fit_from_value(const json::Value& value);
// The elements of an array value, each a cue; the first that fails ends the read.
Result<std::vector<greatsword_art::Cue>> read_cue_list_value(const json::Value& value);
// The contract from its text: one record, only whitespace after it.
Result<greatsword_art::Contract> deserialize_fitted_contract(std::string_view text);

// The position of `key` among the record's fields in declaration order, or the undeclared-field
// error listing them.
Result<std::size_t> visit_binding_field(std::string_view key);
Result<std::size_t> visit_item_binding_field(std::string_view key);
Result<std::size_t> visit_layer_field(std::string_view key);
Result<std::size_t> visit_greatsword_fit_field(std::string_view key);

// ---- value writers: one object per record, every field written (an absent layer as null),
// 32-bit floats widened exactly, a non-finite float as null ----

json::Value serialize_greatsword_fit(const greatsword_art::Fit& fit);
json::Value serialize_fitted_binding(const greatsword_art::Binding& binding);
json::Value serialize_fitted_transfer(const greatsword_art::Transfer& transfer);
json::Value serialize_item_binding(const greatsword_art::ItemBinding& binding);
json::Value serialize_cue(const greatsword_art::Cue& cue);
json::Value serialize_fitted_layer(const greatsword_art::Layer& layer);
json::Value serialize_input_pin(const greatsword_art::InputPin& pin);

// The fit of exactly that name: "fitted art fit" when there is none.
Result<const greatsword_art::Fit*> find_fitted_art_fit(const greatsword_art::Art& art, std::string_view name);

}  // namespace kq::content::fitted

template <>
struct kq::json::Fields<kq::content::greatsword_art::Binding> {
  using T = kq::content::greatsword_art::Binding;
  static constexpr std::string_view name = "Binding";
  static constexpr auto list =
      FieldList{field("source", &T::source), field("clip", &T::clip),
                 field("duration_seconds", &T::duration_seconds), field("looping", &T::looping),
                 field("hold_last_pose", &T::hold_last_pose), field("condition", &T::condition)};
};

template <>
struct kq::json::Fields<kq::content::greatsword_art::ItemBinding> {
  using T = kq::content::greatsword_art::ItemBinding;
  static constexpr std::string_view name = "ItemBinding";
  static constexpr auto list =
      FieldList{field("visible_count", &T::visible_count), field("from_joint", &T::from_joint),
                 field("to_joint", &T::to_joint), field("switch_normalized", &T::switch_normalized),
                 field("hand_to_tool", &T::hand_to_tool), field("spine_to_tool", &T::spine_to_tool),
                 field("track_role", &T::track_role)};
};

template <>
struct kq::json::Fields<kq::content::greatsword_art::Cue> {
  using T = kq::content::greatsword_art::Cue;
  static constexpr std::string_view name = "Cue";
  static constexpr auto list = FieldList{field("name", &T::name), field("time_normalized", &T::time_normalized)};
};

template <>
struct kq::json::Fields<kq::content::greatsword_art::Transfer> {
  using T = kq::content::greatsword_art::Transfer;
  static constexpr std::string_view name = "Transfer";
  static constexpr auto list = FieldList{field("item_binding", &T::item_binding), field("events", &T::events)};
};

template <>
struct kq::json::Fields<kq::content::greatsword_art::Layer> {
  using T = kq::content::greatsword_art::Layer;
  static constexpr std::string_view name = "Layer";
  static constexpr auto list =
      FieldList{field("bank", &T::bank), field("clip", &T::clip),
                 field("rotation_joints", &T::rotation_joints), field("duration_seconds", &T::duration_seconds)};
};

template <>
struct kq::json::Fields<kq::content::greatsword_art::InputPin> {
  using T = kq::content::greatsword_art::InputPin;
  static constexpr std::string_view name = "InputPin";
  static constexpr auto list = FieldList{field("bytes", &T::bytes), field("sha256", &T::sha256)};
};

template <>
struct kq::json::Fields<kq::content::greatsword_art::Fit> {
  using T = kq::content::greatsword_art::Fit;
  static constexpr std::string_view name = "Fit";
  static constexpr auto list = FieldList{
      field("family", &T::family),
      field("playable", &T::playable),
      field("calibration_only", &T::calibration_only),
      field("sword_world", &T::sword_world),
      field("banks", &T::banks),
      field("bindings", &T::bindings),
      field("hand_to_tool", &T::hand_to_tool),
      field("secondary_tool_to_hand", &T::secondary_tool_to_hand),
      field("spine_to_tool", &T::spine_to_tool),
      field("readiness", &T::readiness),
      field("layer", &T::layer),
      field("original_inputs", &T::original_inputs),
      field("joint_names", &T::joint_names),
      field("named_rest_projection_sha256", &T::named_rest_projection_sha256)};
};

template <>
struct kq::json::Fields<kq::content::greatsword_art::Art> {
  using T = kq::content::greatsword_art::Art;
  static constexpr std::string_view name = "Art";
  static constexpr auto list = FieldList{field("schema", &T::schema),
                                          field("candidate_sha256", &T::candidate_sha256),
                                          field("fits", &T::fits)};
};

template <>
struct kq::json::Fields<kq::content::greatsword_art::Contract> {
  using T = kq::content::greatsword_art::Contract;
  static constexpr std::string_view name = "Contract";
  static constexpr auto list =
      FieldList{field("schema", &T::schema), field("fits", &T::fits), field("banks", &T::banks)};
};
