/*
 * Checks texts byte by byte and compares pin maps one way; each function returns at the first byte
 * or entry that settles the answer.
 */
#include "kq/content/chain/text_rules.h"

namespace kq::content {

bool is_content_id(std::string_view text) {
  if (text.empty() || text.size() > 48) return false;
  for (char c : text) {
    const bool allowed = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                         c == '-' || c == '.' || c == ':' || c == '_';
    if (!allowed) return false;
  }
  return true;
}

bool is_printable(std::string_view text, std::size_t longest) {
  if (text.empty() || text.size() > longest) return false;
  // Read unsigned, a UTF-8 byte such as 0xC3 is 195 and fails the upper bound.
  for (unsigned char c : text) {
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

bool is_lower_hex(std::string_view text, std::size_t length) {
  if (text.size() != length) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// From {a} to {a, b} with a's pin kept, nothing changes; from {a, b} to {a}, the lookup of b fails
// and the answer is true.
bool map_changes_entries(const FilePinMap& first, const FilePinMap& second) {
  for (const auto& [name, pin] : first) {
    const auto other = second.find(name);
    if (other == second.end()) return true;
    if (other->second.sha256 != pin.sha256 || other->second.bytes != pin.bytes) return true;
  }
  return false;
}

}  // namespace kq::content
