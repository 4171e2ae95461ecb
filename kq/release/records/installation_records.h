// The installation record `Selection` (payload of install.bin), every record nested in it, the
// legacy record `SelectionV1`, and their canonical JSON.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "kq/base/error.h"
#include "kq/json/codec.h"
#include "kq/json/value.h"
#include "kq/platform/process_identity.h"
#include "kq/release/records/package_manifest.h"
#include "kq/release/records/target_receipt.h"

namespace kq::release {

enum class WorkSource : std::uint8_t { cache, seed };
enum class WorkPhase : std::uint8_t { downloading, staging, moving, cleaning_trees, cleaning_cache };
enum class HandoffPhase : std::uint8_t { waiting_parent, pending_launch };
enum class FailureReason : std::uint8_t {
  startup_exited,
  startup_refused,
  incompatible,
  unavailable,
  inventory_changed,
};

// The release sequence floor.
struct Floor {
  std::uint64_t sequence = 0;
  std::string sha256;
  friend bool operator==(const Floor&, const Floor&) = default;
};

struct Realm {
  std::uint64_t world = 0;
  std::string realm_namespace;
  friend bool operator==(const Realm&, const Realm&) = default;
};

// A completed, verified release under releases/.
struct Release {
  std::uint64_t sequence = 0;
  std::string label;
  std::string artifact_sha256;
  std::uint64_t artifact_bytes = 0;
  std::string manifest_sha256;
  Manifest manifest;
  TargetReceipt target_receipt;
  friend bool operator==(const Release&, const Release&) = default;
};

// One process, exactly: its id and its creation time as the system reports it.
using platform::ProcessIdentity;

// The recorded transition to a launched release.
struct Handoff {
  std::string attempt;
  std::string from_artifact;
  std::string to_artifact;
  HandoffPhase phase = HandoffPhase::waiting_parent;
  ProcessIdentity parent;
  std::optional<ProcessIdentity> child;
  friend bool operator==(const Handoff&, const Handoff&) = default;
};

struct LastFailure {
  std::string attempt;
  std::string artifact_sha256;
  FailureReason reason = FailureReason::startup_exited;
  friend bool operator==(const LastFailure&, const LastFailure&) = default;
};

// A retirement under way.
struct Retire {
  Release release;
  bool deleting = false;
  friend bool operator==(const Retire&, const Retire&) = default;
};

// A staging, move or cleanup under way.
struct Work {
  std::string id;
  std::string target;
  std::string sha256;
  std::uint64_t bytes = 0;
  WorkSource source = WorkSource::cache;
  std::optional<Release> verified;
  std::optional<std::string> stage;
  bool destination = false;
  WorkPhase phase = WorkPhase::downloading;
  friend bool operator==(const Work&, const Work&) = default;
};

// The schema id the current writer stores.
inline constexpr std::string_view kSelectionSchema = "velquor.v4.client-install/2";

// The twelve fields the installation record and its legacy form share, in order.
struct SelectionCommon {
  std::string schema;
  std::string bootstrap_sha256;
  std::string config_sha256;
  std::string installation_id;
  std::uint64_t generation = 0;
  Floor release_floor;
  std::optional<Realm> realm;
  std::optional<Release> active;
  std::optional<Release> previous;
  std::optional<Release> prepared;
  std::optional<Handoff> transition;
  std::optional<LastFailure> last_failure;
  friend bool operator==(const SelectionCommon&, const SelectionCommon&) = default;
};

// The installation record.
struct Selection : SelectionCommon {
  std::optional<Retire> retire;
  std::optional<Work> work;
  friend bool operator==(const Selection&, const Selection&) = default;
};

// The legacy record: the first twelve fields of Selection.
struct SelectionV1 : SelectionCommon {
  friend bool operator==(const SelectionV1&, const SelectionV1&) = default;
};

// The compact canonical text; the writer cannot fail.
std::string encode_selection_json(const Selection& selection);
std::string encode_selection_v1_json(const SelectionV1& selection);
// Byte for byte the text the release has inside a Selection.
std::string encode_release_json(const Release& release);

// The one record a whole text holds (at most 127 levels, only whitespace after it).
Result<Selection> decode_selection_json(std::string_view text);
Result<SelectionV1> decode_selection_v1_json(std::string_view text);

// A generic object with the members `created` and `pid` (sorted by key).
json::Value process_identity_value(const ProcessIdentity& identity);

// False only when the realm is the world and namespace of the release's manifest.
bool realm_differs_from_release(const Release& release, const Realm& realm);
// False only when both fields are equal.
bool realm_differs(const Realm& a, const Realm& b);

}  // namespace kq::release

namespace kq::json {

template <>
struct Enum<release::WorkSource> {
  static constexpr std::array<std::string_view, 2> names = {"cache", "seed"};
};
template <>
struct Enum<release::WorkPhase> {
  static constexpr std::array<std::string_view, 5> names = {
      "downloading", "staging", "moving", "cleaning_trees", "cleaning_cache"};
};
template <>
struct Enum<release::HandoffPhase> {
  static constexpr std::array<std::string_view, 2> names = {"waiting_parent", "pending_launch"};
};
template <>
struct Enum<release::FailureReason> {
  static constexpr std::array<std::string_view, 5> names = {
      "startup_exited", "startup_refused", "incompatible", "unavailable", "inventory_changed"};
};

template <>
struct Fields<release::Floor> {
  using T = release::Floor;
  static constexpr std::string_view name = "Floor";
  static constexpr auto list = std::tuple{field("sequence", &T::sequence), field("sha256", &T::sha256)};
};

template <>
struct Fields<release::Realm> {
  using T = release::Realm;
  static constexpr std::string_view name = "Realm";
  static constexpr auto list =
      std::tuple{field("world", &T::world), field("realm_namespace", &T::realm_namespace)};
};

template <>
struct Fields<release::Release> {
  using T = release::Release;
  static constexpr std::string_view name = "Release";
  static constexpr auto list = std::tuple{
      field("sequence", &T::sequence),
      field("label", &T::label),
      field("artifact_sha256", &T::artifact_sha256),
      field("artifact_bytes", &T::artifact_bytes),
      field("manifest_sha256", &T::manifest_sha256),
      field("manifest", &T::manifest),
      field("target_receipt", &T::target_receipt)};
};

template <>
struct Fields<release::ProcessIdentity> {
  using T = release::ProcessIdentity;
  static constexpr std::string_view name = "ProcessIdentity";
  static constexpr auto list = std::tuple{field("pid", &T::pid), field("created", &T::created)};
};

template <>
struct Fields<release::Handoff> {
  using T = release::Handoff;
  static constexpr std::string_view name = "Handoff";
  static constexpr auto list = std::tuple{
      field("attempt", &T::attempt),
      field("from_artifact", &T::from_artifact),
      field("to_artifact", &T::to_artifact),
      field("phase", &T::phase),
      field("parent", &T::parent),
      field("child", &T::child)};
};

template <>
struct Fields<release::LastFailure> {
  using T = release::LastFailure;
  static constexpr std::string_view name = "LastFailure";
  static constexpr auto list = std::tuple{field("attempt", &T::attempt),
                                          field("artifact_sha256", &T::artifact_sha256),
                                          field("reason", &T::reason)};
};

template <>
struct Fields<release::Retire> {
  using T = release::Retire;
  static constexpr std::string_view name = "Retire";
  static constexpr auto list = std::tuple{field("release", &T::release), field("deleting", &T::deleting)};
};

template <>
struct Fields<release::Work> {
  using T = release::Work;
  static constexpr std::string_view name = "Work";
  static constexpr auto list = std::tuple{
      field("id", &T::id),
      field("target", &T::target),
      field("sha256", &T::sha256),
      field("bytes", &T::bytes),
      field("source", &T::source),
      field("verified", &T::verified),
      field("stage", &T::stage),
      field("destination", &T::destination),
      field("phase", &T::phase)};
};

// The twelve fields Selection and SelectionV1 share, in order.
constexpr auto selection_common_fields() {
  using T = release::SelectionCommon;
  return std::tuple{
      field("schema", &T::schema),
      field("bootstrap_sha256", &T::bootstrap_sha256),
      field("config_sha256", &T::config_sha256),
      field("installation_id", &T::installation_id),
      field("generation", &T::generation),
      field("release_floor", &T::release_floor),
      field("realm", &T::realm),
      field("active", &T::active),
      field("previous", &T::previous),
      field("prepared", &T::prepared),
      field("transition", &T::transition),
      field("last_failure", &T::last_failure)};
}

template <>
struct Fields<release::Selection> {
  using T = release::Selection;
  static constexpr std::string_view name = "Selection";
  static constexpr auto list = std::tuple_cat(
      selection_common_fields(), std::tuple{field("retire", &T::retire), field("work", &T::work)});
};

template <>
struct Fields<release::SelectionV1> {
  static constexpr std::string_view name = "SelectionV1";
  static constexpr auto list = selection_common_fields();
};

}  // namespace kq::json
