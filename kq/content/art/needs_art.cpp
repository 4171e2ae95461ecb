#include "kq/content/art/needs_art.h"

#include "kq/content/art/art_value.h"

namespace kq::content {

Result<needs_art::Art> read_needs_art(std::string_view text) { return json::read<needs_art::Art>(text); }

Result<needs_art::Art> needs_art_from_value(const json::Value& value) { return art::from_value<needs_art::Art>(value); }

void serialize_needs_art(std::string& out, const needs_art::Art& section) { json::append(out, section); }

json::Value needs_art_to_value(const needs_art::Art& section) { return art::to_value(section); }

}  // namespace kq::content
