/*
 * Reads and writes the jory art section as JSON and holds it to one fixed contract. The four
 * conversion functions hand the record to shared JSON code, which works from the field lists in
 * the header, so a section that reads well can still break the contract. check_jory_art is the
 * separate step that judges the values; it stops at the first broken rule and gives the same error
 * text whichever rule it was.
 */
#include "kq/content/art/jory_art.h"

#include <array>
#include <set>

#include "kq/content/art/art_value.h"

namespace kq::content {

Result<jory_art::Art> deserialize_jory_art(std::string_view text) { return json::read<jory_art::Art>(text); }

Result<jory_art::Art> jory_art_from_value(const json::Value& value) { return art::from_value<jory_art::Art>(value); }

void serialize_jory_art(std::string& out, const jory_art::Art& section) { json::append(out, section); }

json::Value jory_art_to_value(const jory_art::Art& section) { return art::to_value(section); }


namespace {

struct ExpectedModule {
  std::string_view id;
  std::optional<std::string_view> slot;
};

// Position matters as well as content: entry i is compared with module i, so the same modules in
// another order are refused. nullopt marks a body part.
constexpr std::array<ExpectedModule, 11> kModules{{
    {"head", std::nullopt},
    {"body", std::nullopt},
    {"hand_left", std::nullopt},
    {"hand_right", std::nullopt},
    {"quills", std::nullopt},
    {"part_inner_linen", "chest"},
    {"part_leather_apron", "chest"},
    {"part_trousers", "legs"},
    {"part_apron_tie", "waist"},
    {"part_work_boots", "feet"},
    {"part_smith_hammer", "mainhand"},
}};

// Indexes modules without a bound check, so the caller must first make sure that it holds as many
// entries as kModules.
bool jory_modules_differ(const std::vector<art::Module>& modules) {
  for (std::size_t i = 0; i < kModules.size(); ++i) {
    const art::Module& m = modules[i];
    if (m.id != kModules[i].id) return true;
    // Presence is compared before the text, because an empty string still counts as a slot: a head
    // with slot "" differs from nullopt.
    if (m.slot.has_value() != kModules[i].slot.has_value()) return true;
    if (m.slot && *m.slot != *kModules[i].slot) return true;
    if (m.mesh_nodes.empty() || m.vertices < 1 || m.vertices > 65536) return true;
  }
  return false;
}

bool match_coat_belt_pattern(std::string_view id) {
  return id.find("coat") != std::string_view::npos || id.find("belt") != std::string_view::npos;
}

bool single_waist_attachment_is(const std::vector<art::Module>& modules, std::string_view id) {
  const art::Module* waist = nullptr;
  for (const auto& m : modules) {
    // An absent slot compares unequal to any text, so body parts are skipped.
    if (m.slot != "waist") continue;
    if (waist) return false;
    waist = &m;
  }
  return waist && waist->id == id;
}

}  // namespace

Status check_jory_art(const jory_art::Art& art, std::string_view body_fit) {
  const auto broken = [] { return fail("jory art contract"); };
  const auto work = art.ticks.find("ToolWork");
  // A missing entry becomes 0, which the range test of 1 to 600 further down refuses.
  const std::uint32_t work_ticks = work == art.ticks.end() ? 0 : work->second;
  std::vector<std::string_view> nodes;
  for (const auto& m : art.modules) nodes.insert(nodes.end(), m.mesh_nodes.begin(), m.mesh_nodes.end());

  if (art.schema != "velquor.v4.jory-art/1") return broken();
  if (art.actor != 15 || art.family != 5) return broken();
  if (art.fit != "male_adult_thin" || body_fit != art.fit) return broken();
  if (art.joints != 54) return broken();
  if (art.modules.size() != kModules.size() || jory_modules_differ(art.modules)) return broken();
  // A name used twice, in one module or across two, leaves the set smaller: 12 names with one
  // repeat give a set of 11.
  if (std::set<std::string_view>(nodes.begin(), nodes.end()).size() != nodes.size()) return broken();
  std::set<std::string_view> digests;
  for (const auto& m : art.modules) digests.insert(m.model.sha256);
  if (digests.size() != art.modules.size()) return broken();
  for (const auto& m : art.modules) {
    if (match_coat_belt_pattern(m.id)) return broken();
  }
  if (!single_waist_attachment_is(art.modules, "part_apron_tie")) return broken();
  if (art.tool != "part_smith_hammer") return broken();
  if (art.tool_clips != std::vector<std::string>{"ToolWork"}) return broken();
  if (art.clips != std::vector<std::string>{"ToolWork"}) return broken();
  if (work_ticks < 1 || work_ticks > 600) return broken();
  if (art.ticks.size() != 1) return broken();
  if (art.contacts.empty()) return broken();
  for (std::size_t i = 1; i < art.contacts.size(); ++i) {
    if (art.contacts[i] <= art.contacts[i - 1]) return broken();
  }
  // Ticks count from 0, so a clip of 48 ticks takes contacts up to 47.
  for (std::uint32_t contact : art.contacts) {
    if (contact >= work_ticks) return broken();
  }
  return ok();
}

}  // namespace kq::content
