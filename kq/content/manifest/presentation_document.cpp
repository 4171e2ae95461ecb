#include "kq/content/manifest/presentation_document.h"

#include <string>
#include <utility>
#include <vector>

#include "kq/content/chain/parse_ahead.h"
#include "kq/json/writer.h"

namespace kq::content {

namespace {

// The held members whose keys are the manifest's, in document order, as one object text made of
// their own bytes: the manifest reader then applies every rule of direct reading to them,
// repeats and absences included, down to a key repeated inside a member.
std::string manifest_members_text(const std::vector<std::pair<std::string, std::string_view>>& held) {
  std::string text = "{";
  for (const auto& [key, value] : held) {
    if (visit_content_manifest_field(key) == kManifestKeyCount) continue;
    if (text.size() > 1) text += ',';
    json::append_string(text, key);
    text += ':';
    text += value;
  }
  return text + "}";
}

}  // namespace

Result<Presentation> read_presentation(std::string_view bytes) {
  json::Reader r(bytes);
  Presentation presentation;
  std::vector<std::pair<std::string, std::string_view>> held;
  bool have_doors = false;
  const bool read = json::detail::read_compound(r, "struct Presentation", [&] {
    bool first = true;
    std::string_view key;
    for (;;) {
      const int k = r.next_member(first, key);
      if (k < 0) return false;
      if (k == 0) break;
      if (key == "doors") {
        if (have_doors) return json::detail::duplicate_field(r, "doors");
        have_doors = true;
        if (!r.object_colon() || !read_file_pin(r, presentation.doors)) return false;
        continue;
      }
      // The member is read as a value, so its syntax and nesting are judged here, but held as
      // its own bytes: a value keeps only the last of a repeated key.
      std::string owned(key);
      if (!r.object_colon()) return false;
      r.skip_whitespace();
      const char* start = r.here();
      json::Value value;
      if (!json::read_value(r, value)) return false;
      held.emplace_back(std::move(owned), std::string_view(start, static_cast<std::size_t>(r.here() - start)));
    }
    return have_doors || json::detail::missing_field(r, "doors");
  }, nullptr);
  if (!read) return fail(r.to_error());
  presentation.manifest = KQ_TRY(read_content_manifest(manifest_members_text(held)));
  if (!r.end_document()) return fail(r.to_error());
  return presentation;
}

Result<Presentation> read_presentation_record(std::string_view bytes) {
  if (ParseAhead* ahead = ParseAhead::current()) {
    if (auto parsed = ahead->take_presentation(bytes)) return std::move(*parsed);
  }
  return read_presentation(bytes);
}

}  // namespace kq::content
