/*
 * Passes each installation record to the generic JSON codec, which the header's `Fields` and
 * `Enum` tables drive, and compares realms by world and namespace.
 */
#include "kq/release/records/installation_records.h"

namespace kq::release {

std::string encode_selection_json(const Selection& selection) { return json::write_canonical(selection); }

std::string encode_selection_v1_json(const SelectionV1& selection) {
  return json::write_canonical(selection);
}

std::string encode_release_json(const Release& release) { return json::write_canonical(release); }

Result<Selection> decode_selection_json(std::string_view text) { return json::read<Selection>(text); }

Result<SelectionV1> decode_selection_v1_json(std::string_view text) {
  return json::read<SelectionV1>(text);
}

// The codec's text for this record starts with `pid`, but this generic object is written with
// `created` first, so the two texts are not interchangeable as bytes.
json::Value process_identity_value(const ProcessIdentity& identity) {
  json::Value value = json::Object{};
  value.set("pid", std::uint64_t{identity.pid});
  value.set("created", identity.created);
  return value;
}

bool realm_differs_from_release(const Release& release, const Realm& realm) {
  return realm.world != release.manifest.world ||
         realm.realm_namespace != release.manifest.realm_namespace;
}

bool realm_differs(const Realm& a, const Realm& b) { return !(a == b); }

}  // namespace kq::release
