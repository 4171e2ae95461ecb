/*
 * Writes a parsed JSON value as canonical text by walking it recursively and appending to one
 * shared string. A false result from any depth stops the walk, and canonical_json turns it into
 * the json error, dropping the partial text.
 */
#include "kq/tuf/canonical_json.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace kq::tuf {
namespace {

void append_string(std::string& out, std::string_view text) {
  out += '"';
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
}

template <class Int>
void append_integer(std::string& out, Int n) {
  // The longest 64-bit values, 18446744073709551615 and -9223372036854775808, take 20 characters,
  // so to_chars cannot run out of room and its error code is left unread.
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, n);
  out.append(buffer, end);
}

// Depth is bounded by the reader that built the value.
bool append(std::string& out, const json::Value& value) {
  using Kind = json::Value::Kind;
  switch (value.kind()) {
    case Kind::null:
      out += "null";
      return true;
    case Kind::boolean:
      out += *value.as_bool() ? "true" : "false";
      return true;
    case Kind::u64:
      append_integer(out, *value.as_u64());
      return true;
    case Kind::i64:
      append_integer(out, *value.as_i64());
      return true;
    case Kind::f64:
      // One such number anywhere refuses the whole value, even 1e3, which the reader does not
      // store as an integer.
      return false;
    case Kind::text:
      append_string(out, *value.as_text());
      return true;
    case Kind::array: {
      out += '[';
      bool first = true;
      for (const auto& element : *value.as_array()) {
        if (!first) out += ',';
        first = false;
        if (!append(out, element)) return false;
      }
      out += ']';
      return true;
    }
    case Kind::object: {
      // Sorting pointers leaves the const value in its own order and copies no members. Keys "b",
      // "a", "B" come out as "B", "a", "b".
      std::vector<const json::Member*> members;
      for (const auto& member : *value.as_object()) members.push_back(&member);
      std::sort(members.begin(), members.end(),
                [](const json::Member* a, const json::Member* b) { return a->first < b->first; });
      out += '{';
      bool first = true;
      for (const auto* member : members) {
        if (!first) out += ',';
        first = false;
        append_string(out, member->first);
        out += ':';
        if (!append(out, member->second)) return false;
      }
      out += '}';
      return true;
    }
  }
  return false;
}

}  // namespace

Result<std::string> canonical_json(const json::Value& value) {
  std::string out;
  if (!append(out, value)) return fail(ErrorKind::json, "a non-integer number has no canonical form");
  return out;
}

}  // namespace kq::tuf
