#include "kq/content/art/fields_art.h"

#include "kq/content/art/art_value.h"

namespace kq::content {

Result<fields_art::Art> read_fields_art(std::string_view text) { return json::read<fields_art::Art>(text); }

Result<fields_art::Art> fields_art_from_value(const json::Value& value) { return art::from_value<fields_art::Art>(value); }

void serialize_fields_art(std::string& out, const fields_art::Art& section) { json::append(out, section); }

json::Value fields_art_to_value(const fields_art::Art& section) { return art::to_value(section); }

}  // namespace kq::content
