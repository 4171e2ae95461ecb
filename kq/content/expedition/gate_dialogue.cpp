/*
 * Reads the gate dialogue from JSON and holds it to one fixed shape. The reader settles only
 * structure; check_gate_dialogue then compares identity and node order before it looks at texts
 * and choices, and answers each failure with the same message.
 */
#include "kq/content/expedition/gate_dialogue.h"

#include <algorithm>
#include <array>

#include "kq/content/notice/display_text.h"

namespace kq::content::expedition {

namespace {

// Order matters here: check_gate_dialogue compares node i with entry i.
constexpr std::array<std::string_view, 4> kNodeIds = {"greet", "road", "warning", "back_out"};
constexpr std::array<std::string_view, 3> kChoiceIds = {"bye", "road", "back"};
constexpr std::array<std::string_view, 2> kChoiceTargets = {"road", "greet"};

bool is_one_of(std::string_view text, std::span<const std::string_view> words) {
  return std::ranges::find(words, text) != words.end();
}

bool is_bad_choice(const Choice& choice) {
  if (has_bad_display_text(choice.label)) return true;
  if (!is_one_of(choice.id, kChoiceIds)) return true;
  // An absent next passes, while a present but empty one is looked up and fails.
  return choice.next && !is_one_of(*choice.next, kChoiceTargets);
}

bool is_bad_node(const Node& node) {
  if (has_bad_display_text(node.line)) return true;
  if (node.choices.empty() || node.choices.size() > 2) return true;
  return std::ranges::any_of(node.choices, is_bad_choice);
}

}  // namespace

Result<Dialogue> read_dialogue(std::string_view bytes) { return json::read<Dialogue>(bytes); }

// An empty span gives false, so the node count has to be checked separately.
bool has_bad_dialogue_node(std::span<const Node> nodes) { return std::ranges::any_of(nodes, is_bad_node); }

Status check_gate_dialogue(const Dialogue& d) {
  const auto broken = [] { return fail("selected bounded guard copy"); };
  if (d.schema != kDialogueSchema) return broken();
  if (d.actor != 9) return broken();
  if (d.id != "dialogue.cloverhollow_day_gate_warden") return broken();
  if (d.name != "Oren Easthedge") return broken();
  // Must precede the loop, which indexes d.nodes up to the size of kNodeIds.
  if (d.nodes.size() != kNodeIds.size()) return broken();
  for (std::size_t i = 0; i < kNodeIds.size(); ++i) {
    if (d.nodes[i].id != kNodeIds[i]) return broken();
  }
  if (has_bad_dialogue_node(d.nodes)) return broken();
  return ok();
}

}  // namespace kq::content::expedition
