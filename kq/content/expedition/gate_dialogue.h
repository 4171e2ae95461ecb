// The gate dialogue: what the day gate warden says at the East Gate, node by node, and the one
// shape the expedition admits (four nodes of clean display texts, each with one or two choices).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "kq/base/error.h"
#include "kq/json/codec.h"

namespace kq::content::expedition {

inline constexpr std::string_view kDialogueSchema = "velquor.v4.expedition-dialogue/1";

struct Choice {
  std::string id;
  std::string label;
  std::optional<std::string> next;  // the node it leads to; none ends the conversation
};

struct Node {
  std::string id;
  std::string line;
  std::vector<Choice> choices;
};

struct Dialogue {
  std::string schema;
  std::uint64_t actor = 0;
  std::string id;
  std::string name;
  std::vector<Node> nodes;
};

Result<Dialogue> read_dialogue(std::string_view bytes);

// Whether some node has a bad line, no choice or more than two, or a choice with a bad label, an
// unknown id or a `next` other than "road" and "greet". Stops at the first bad node.
bool has_bad_dialogue_node(std::span<const Node> nodes);

// The warden's dialogue: its schema, actor 9, id and name, the nodes "greet", "road",
// "warning" and "back_out" in this order, and no bad node ("selected bounded guard copy").
Status check_gate_dialogue(const Dialogue& dialogue);

}  // namespace kq::content::expedition

template <>
struct kq::json::Fields<kq::content::expedition::Choice> {
  using T = kq::content::expedition::Choice;
  static constexpr std::string_view name = "Choice";
  static constexpr auto list =
      FieldList{field("id", &T::id), field("label", &T::label), field("next", &T::next)};
};

template <>
struct kq::json::Fields<kq::content::expedition::Node> {
  using T = kq::content::expedition::Node;
  static constexpr std::string_view name = "Node";
  static constexpr auto list =
      FieldList{field("id", &T::id), field("line", &T::line), field("choices", &T::choices)};
};

template <>
struct kq::json::Fields<kq::content::expedition::Dialogue> {
  using T = kq::content::expedition::Dialogue;
  static constexpr std::string_view name = "Dialogue";
  static constexpr auto list =
      FieldList{field("schema", &T::schema), field("actor", &T::actor), field("id", &T::id),
                 field("name", &T::name), field("nodes", &T::nodes)};
};
