/*
 * Turns parsed values into era and history records and back through the field lists in the header,
 * and writes the one history text that the chain check compares byte for byte.
 */
#include "kq/content/fitted/fitted_documents.h"

#include "kq/content/art/art_value.h"

namespace kq::content::fitted {

Result<Era1> fitted_era1_from_value(const json::Value& value) { return art::from_value<Era1>(value); }
Result<Era2> fitted_era2_from_value(const json::Value& value) { return art::from_value<Era2>(value); }
Result<History> fitted_history_from_value(const json::Value& value) { return art::from_value<History>(value); }
Result<HistoryEntry> fitted_history_entry_from_value(const json::Value& value) {
  return art::from_value<HistoryEntry>(value);
}

// An array, a missing schema or one that isn't text gives false, so the chain check goes on to
// read it as version 2.
bool is_era1_value(const json::Value& value) {
  const json::Value* schema = value.find("schema");
  const json::Text* text = schema == nullptr ? nullptr : schema->as_text();
  return text != nullptr && *text == kEra1Schema;
}

json::Value serialize_history_entry(const HistoryEntry& entry) { return art::to_value(entry); }
json::Value serialize_fitted_history(const History& history) { return art::to_value(history); }

std::string canonical_history_text(std::span<const HistoryEntry> entries) {
  const History history{std::string(kHistorySchema), {entries.begin(), entries.end()}};
  std::string text = json::write_value(serialize_fitted_history(history));
  // The line feed counts in the length and digest of a history pin.
  text += '\n';
  return text;
}

}  // namespace kq::content::fitted
