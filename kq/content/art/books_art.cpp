#include "kq/content/art/books_art.h"

#include "kq/content/art/art_value.h"

namespace kq::content {

Result<books_art::Art> read_books_art(std::string_view text) { return json::read<books_art::Art>(text); }

Result<books_art::Art> books_art_from_value(const json::Value& value) { return art::from_value<books_art::Art>(value); }

void serialize_books_art(std::string& out, const books_art::Art& section) { json::append(out, section); }

json::Value books_art_to_value(const books_art::Art& section) { return art::to_value(section); }

}  // namespace kq::content
