// The pieces of compact JSON text that every writer shares.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

namespace kq::json {

// A string in double quotes: the quote and the backslash escaped by a backslash, 0x08, 0x09,
// 0x0A, 0x0C and 0x0D as \b \t \n \f \r, other bytes below 0x20 as \u00XX with lower-case
// digits, every other byte (the slash, 0x7F, non-ASCII) unchanged.
void append_string(std::string& out, std::string_view text);

inline void append_u64(std::string& out, std::uint64_t n) {
  char buffer[24];
  out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, n).ptr);
}

inline void append_i64(std::string& out, std::int64_t n) {
  char buffer[24];
  out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, n).ptr);
}

}  // namespace kq::json
