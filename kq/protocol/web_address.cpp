#include "kq/protocol/web_address.h"

#include <algorithm>
#include <cstdint>

namespace kq::protocol {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex_digit(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Calls `visit` with every piece of `text` between `separator`s, empty pieces included; stops
// and returns false as soon as `visit` does.
template <class Visit>
bool all_pieces(std::string_view text, char separator, Visit visit) {
  for (std::size_t start = 0;;) {
    const std::size_t end = std::min(text.find(separator, start), text.size());
    if (!visit(text.substr(start, end - start))) return false;
    if (end == text.size()) return true;
    start = end + 1;
  }
}

// The last label must not read as a number: not all digits, and not "0x" and hex digits.
bool last_label_is_a_name(std::string_view host) {
  const std::size_t dot = host.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? host : host.substr(dot + 1);
  if (last.empty() || std::all_of(last.begin(), last.end(), is_digit)) return false;
  if (last.starts_with("0x"))
    return !std::all_of(last.begin() + 2, last.end(), is_hex_digit);
  return true;
}

bool label_valid(std::string_view label) {
  if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
    return false;
  return std::all_of(label.begin(), label.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || is_digit(c) || c == '-';
  });
}

}  // namespace

bool check_web_port(std::string_view port) {
  if (port.empty() || port.size() > 5 || !std::all_of(port.begin(), port.end(), is_digit))
    return false;
  if (port.size() > 1 && port.front() == '0') return false;
  std::uint32_t value = 0;
  for (char c : port) value = value * 10 + static_cast<std::uint32_t>(c - '0');
  return value >= 1 && value <= 65535 && value != 443;
}

bool has_bad_path_segment(std::string_view path) {
  return !all_pieces(path, '/', [](std::string_view segment) {
    if (segment.empty() || segment == "." || segment == "..") return false;
    return std::all_of(segment.begin(), segment.end(), [](char c) {
      return is_letter(c) || is_digit(c) || c == '-' || c == '.' || c == '_' || c == '~';
    });
  });
}

bool check_web_address(std::string_view text) {
  if (text.size() < 8 || text.size() > 512 || !text.starts_with("https://")) return false;
  const std::string_view rest = text.substr(8);
  const std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return false;
  const std::string_view authority = rest.substr(0, slash);
  const std::string_view path = rest.substr(slash + 1);
  const std::size_t colon = authority.find(':');
  const std::string_view host = authority.substr(0, colon);
  if (!last_label_is_a_name(host) || host.empty() || host.size() > 253) return false;
  if (!all_pieces(host, '.', label_valid)) return false;
  if (colon != std::string_view::npos && !check_web_port(authority.substr(colon + 1))) return false;
  return !has_bad_path_segment(path);
}

}  // namespace kq::protocol
