// The tool-work art section: one actor's body fit and skeleton, its body and clothing modules,
// the held tool, the tool-work clip with its length and contact ticks, and the pinned bank.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "kq/base/error.h"
#include "kq/content/chain/file_pin.h"
#include "kq/json/codec.h"
#include "kq/json/value.h"

namespace kq::content::art {

struct Module {
  std::string id;
  std::optional<std::string> slot;  // absent or null: a body part; written as null
  std::vector<std::string> mesh_nodes;
  std::uint64_t vertices = 0;
  FilePin model;
};

}  // namespace kq::content::art

namespace kq::content::jory_art {

struct Art {
  std::string schema;
  std::uint64_t actor = 0;
  std::uint8_t family = 0;
  std::string fit;
  std::uint64_t joints = 0;
  std::vector<art::Module> modules;
  std::string tool;
  std::vector<std::string> tool_clips;
  std::vector<std::string> clips;
  std::map<std::string, std::uint32_t> ticks;
  std::vector<std::uint32_t> contacts;
  FilePin bank;
};

}  // namespace kq::content::jory_art

namespace kq::content {

Result<jory_art::Art> deserialize_jory_art(std::string_view text);
Result<jory_art::Art> jory_art_from_value(const json::Value& value);
void serialize_jory_art(std::string& out, const jory_art::Art& art);
json::Value jory_art_to_value(const jory_art::Art& art);

// "jory art contract".
Status check_jory_art(const jory_art::Art& art, std::string_view body_fit);

}  // namespace kq::content

template <>
struct kq::json::Fields<kq::content::art::Module> {
  using T = kq::content::art::Module;
  static constexpr std::string_view name = "Module";
  static constexpr auto list =
      FieldList{field("id", &T::id), field("slot", &T::slot), field("mesh_nodes", &T::mesh_nodes),
                 field("vertices", &T::vertices), field("model", &T::model)};
};

template <>
struct kq::json::Fields<kq::content::jory_art::Art> {
  using T = kq::content::jory_art::Art;
  static constexpr std::string_view name = "Art";
  static constexpr auto list = FieldList{
      field("schema", &T::schema),   field("actor", &T::actor),
      field("family", &T::family),   field("fit", &T::fit),
      field("joints", &T::joints),   field("modules", &T::modules),
      field("tool", &T::tool),       field("tool_clips", &T::tool_clips),
      field("clips", &T::clips),     field("ticks", &T::ticks),
      field("contacts", &T::contacts), field("bank", &T::bank)};
};
