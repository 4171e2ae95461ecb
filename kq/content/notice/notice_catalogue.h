// The notice catalogue: the one public notice of the content, its board in the scene, how a
// body stands to read it, how it is accepted and its display copy. One document compiled into
// the program; the check accepts exactly the catalogue made for the content.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <tuple>

#include "kq/base/error.h"
#include "kq/json/codec.h"

namespace kq::content {

namespace notice {
// Names the board and its pose in the scene. The check compares model_sha256 with the pins and the
// other members with fixed values.
struct Placement {
  std::string id;
  std::string model_sha256;
  // Millimetres, with height last; the board's 42000 equals the height of the approach in Contact.
  std::array<std::int32_t, 3> position_enu_mm{};
  // Thousandths of a degree, so the accepted 117200 is 117.2 degrees.
  std::int32_t yaw_mdeg = 0;
  // Whole factors only: the reader refuses 256 as out of range and 1.0 as a floating point number.
  std::array<std::uint8_t, 3> scale{};
};
// Where a body stands and what it must reach. Seen from the accepted approach, the point lies at
// -2268 and -1166 on the horizontal axes, about 2550 mm away and so within the 2900 of reach_mm.
struct Contact {
  std::array<std::int32_t, 3> point{};
  std::array<std::int32_t, 3> approach{};
  // A unit direction in millionths: the squares of 889416 and 457098 add up to almost exactly
  // 1000000 squared. Both accepted components are negative, as is the way from approach to point.
  std::array<std::int32_t, 2> facing_millionths{};
  std::int32_t radius_mm = 0;
  std::int32_t floor_tolerance_mm = 0;
  std::int32_t reference_height_mm = 0;
  std::int32_t reach_mm = 0;
  std::int32_t minimum_facing_milli = 0;
  std::int32_t body_half_width_mm = 0;
  std::int32_t body_height_mm = 0;
  // Lower corner of a box whose upper corner is owner_max. In the accepted values both the point
  // and the approach lie inside it.
  std::array<std::int32_t, 3> owner_min{};
  std::array<std::int32_t, 3> owner_max{};
  // The order matters, as arrays compare element by element: 417, 416 is refused.
  std::array<std::uint64_t, 2> paper_faces{};
  std::int32_t endpoint_tolerance_mm = 0;
};
// A default Policy is refused, because explicit_accept and household_permanent_once must be true
// and available_window must be "any". The other six flags must stay false.
struct Policy {
  // Must be present and empty. Null is a reading error, whereas an object with entries reads well
  // and then fails the policy check, even if it repeats a key.
  std::map<std::string, json::Value> reward;
  bool explicit_accept = false;
  bool auto_accept_on_read_or_nearby = false;
  bool household_permanent_once = false;
  // Compared exactly, so "Any" and "any " both fail.
  std::string available_window;
  bool keeper_required = false;
  bool hare_hunt_credit = false;
  bool road_ownership = false;
  bool global_clear = false;
  bool grant_next_key = false;
};
// Apart from next_lead_availability, each string must satisfy has_bad_display_text's rule, which
// also rules out an empty one.
struct Copy {
  std::string title;
  std::string notice_body;
  std::string journal_clue;
  std::string current_return;
  std::string next_title;
  std::string next_hint;
  std::string next_return;
  // Accepted with one value only, "unavailable_in_this_mvp".
  std::string next_lead_availability;
  std::string unavailable_message;
  std::string accept_label;
  std::string leave_label;
  std::string accepted_confirmation;
  std::string reward_label;
};
struct Catalogue {
  std::string schema;
  std::string producer_sha256;
  std::string scene_sha256;
  std::string physical_sha256;
  // Must be 1. The reader itself refuses numbers that do not fit 16 bits, such as 65536.
  std::uint16_t notice = 0;
  std::string key;
  std::string next_key;
  Placement placement;
  Contact contact;
  Policy policy;
  Copy copy;
};
}  // namespace notice

// The identities the catalogue pins: of its producer, of the scene that carries the notice, of
// that scene's physical record and of the board model.
struct NoticePins {
  // The pins are views and own nothing, so the text behind them must outlive the struct.
  std::string_view producer_sha256;
  std::string_view scene_sha256;
  std::string_view physical_sha256;
  std::string_view model_sha256;
};
// The pins the program's content carries.
NoticePins compiled_notice_pins();

// Bytes, inclusive; it limits the text given to load_notice_catalogue.
inline constexpr std::size_t kNoticeCatalogueBound = 16384;

// The default pins are fetched anew at each call that leaves them out; other pins make the check
// follow another scene or model.
Result<notice::Catalogue> load_notice_catalogue(std::string_view text, const NoticePins& pins = compiled_notice_pins());
// For a catalogue already in memory. It applies the same rules as loading but involves no text, so
// neither the size bound nor reading errors arise.
Status check_notice_catalogue(const notice::Catalogue& catalogue, const NoticePins& pins = compiled_notice_pins());

// The compiled-in document's text, and the SHA-256 of its bytes that the build computed.
std::string_view compiled_notice_catalogue_text();
std::string_view compiled_notice_catalogue_pin();

}  // namespace kq::content

namespace kq::json {
template <>
struct Fields<content::notice::Placement> {
  using T = content::notice::Placement;
  static constexpr std::string_view name = "Placement";
  // The strings are the JSON keys, and their order is the order in which the reader's message for
  // an unknown field lists them.
  static constexpr auto list =
      FieldList{field("id", &T::id), field("model_sha256", &T::model_sha256),
                 field("position_enu_mm", &T::position_enu_mm), field("yaw_mdeg", &T::yaw_mdeg),
                 field("scale", &T::scale)};
};
template <>
struct Fields<content::notice::Contact> {
  using T = content::notice::Contact;
  static constexpr std::string_view name = "Contact";
  // Reading is strict: a key missing from this list is an error, so a new member has to be added
  // here before a document may carry it.
  static constexpr auto list = FieldList{field("point", &T::point),
                                          field("approach", &T::approach),
                                          field("facing_millionths", &T::facing_millionths),
                                          field("radius_mm", &T::radius_mm),
                                          field("floor_tolerance_mm", &T::floor_tolerance_mm),
                                          field("reference_height_mm", &T::reference_height_mm),
                                          field("reach_mm", &T::reach_mm),
                                          field("minimum_facing_milli", &T::minimum_facing_milli),
                                          field("body_half_width_mm", &T::body_half_width_mm),
                                          field("body_height_mm", &T::body_height_mm),
                                          field("owner_min", &T::owner_min),
                                          field("owner_max", &T::owner_max),
                                          field("paper_faces", &T::paper_faces),
                                          field("endpoint_tolerance_mm", &T::endpoint_tolerance_mm)};
};
template <>
struct Fields<content::notice::Policy> {
  using T = content::notice::Policy;
  static constexpr std::string_view name = "Policy";
  // Only the names link document and struct, so renaming a member leaves the JSON unchanged as
  // long as its string stays.
  static constexpr auto list =
      FieldList{field("reward", &T::reward),
                 field("explicit_accept", &T::explicit_accept),
                 field("auto_accept_on_read_or_nearby", &T::auto_accept_on_read_or_nearby),
                 field("household_permanent_once", &T::household_permanent_once),
                 field("available_window", &T::available_window),
                 field("keeper_required", &T::keeper_required),
                 field("hare_hunt_credit", &T::hare_hunt_credit),
                 field("road_ownership", &T::road_ownership),
                 field("global_clear", &T::global_clear),
                 field("grant_next_key", &T::grant_next_key)};
};
template <>
struct Fields<content::notice::Copy> {
  using T = content::notice::Copy;
  static constexpr std::string_view name = "Copy";
  static constexpr auto list = FieldList{field("title", &T::title),
                                          field("notice_body", &T::notice_body),
                                          field("journal_clue", &T::journal_clue),
                                          field("current_return", &T::current_return),
                                          field("next_title", &T::next_title),
                                          field("next_hint", &T::next_hint),
                                          field("next_return", &T::next_return),
                                          field("next_lead_availability", &T::next_lead_availability),
                                          field("unavailable_message", &T::unavailable_message),
                                          field("accept_label", &T::accept_label),
                                          field("leave_label", &T::leave_label),
                                          field("accepted_confirmation", &T::accepted_confirmation),
                                          field("reward_label", &T::reward_label)};
};
template <>
struct Fields<content::notice::Catalogue> {
  using T = content::notice::Catalogue;
  static constexpr std::string_view name = "Catalogue";
  // A catalogue may also be written as an array of these eleven values in this order, so
  // reordering the list changes what such an array means.
  static constexpr auto list =
      FieldList{field("schema", &T::schema),       field("producer_sha256", &T::producer_sha256),
                 field("scene_sha256", &T::scene_sha256), field("physical_sha256", &T::physical_sha256),
                 field("notice", &T::notice),       field("key", &T::key),
                 field("next_key", &T::next_key),   field("placement", &T::placement),
                 field("contact", &T::contact),     field("policy", &T::policy),
                 field("copy", &T::copy)};
};
}  // namespace kq::json
