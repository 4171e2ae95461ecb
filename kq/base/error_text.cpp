#include "kq/base/error_text.h"

#include <cstring>

namespace kq {
namespace {

// Length of the UTF-8 sequence that starts at text[i], or 1 for a byte that starts none.
std::size_t sequence_length(std::string_view text, std::size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  std::size_t n = 1;
  if (lead >= 0xF0 && lead <= 0xF4) n = 4;
  else if (lead >= 0xE0) n = (lead <= 0xEF) ? 3 : 1;
  else if (lead >= 0xC2) n = 2;
  if (i + n > text.size()) return 1;
  for (std::size_t k = 1; k < n; ++k) {
    if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 1;
  }
  return n;
}

std::string strip_trailing_space(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

}  // namespace

std::string cut_chars(std::string_view text, std::size_t max_chars) {
  std::size_t i = 0;
  for (std::size_t chars = 0; i < text.size() && chars < max_chars; ++chars) {
    i += sequence_length(text, i);
  }
  return std::string(text.substr(0, i));
}

std::string io_error_text(int os_error) {
  char buffer[256];
  // The GNU strerror_r returns the message, which may or may not live in `buffer`.
  const char* message = strerror_r(os_error, buffer, sizeof buffer);
  std::string text = strip_trailing_space(message ? message : "");
  if (text.empty()) text = "Unknown error";
  text += " (os error ";
  text += std::to_string(os_error);
  text += ')';
  return cut_chars(text);
}

Error os_error(int os_error) { return Error(io_error_text(os_error)); }

std::string json_error_text(std::string_view message, std::uint64_t line, std::uint64_t column) {
  std::string text(message);
  if (line != 0) {
    text += " at line ";
    text += std::to_string(line);
    text += " column ";
    text += std::to_string(column);
  }
  return cut_chars(text);
}

}  // namespace kq
