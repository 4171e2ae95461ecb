/*
 * Turns the text of an absolute URL into a normalized Url, following the WHATWG URL rules, and
 * writes it back with href. parse_url cleans the text, reads the scheme and takes one of three
 * routes: file URLs, the other special schemes, and everything else. Each route cuts up the
 * remainder, lets the helpers check or percent-encode the parts, and fills one Url. The scheme
 * must be stored before the authority is parsed, because dropping a default port depends on it. A
 * bad scheme, host or port gives nullopt; paths, queries and fragments are encoded rather than
 * refused.
 */
#include "kq/release/channel/url.h"

#include <array>
#include <cstddef>
#include <vector>

#include "kq/base/utf8.h"

namespace kq::release::channel {

namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int hex_value(char c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The percent-encode sets of the standard, each a superset of the one before.
enum class EncodeSet : std::uint8_t { c0_control, fragment, query, special_query, path, userinfo };

// Bytes outside printable ASCII are encoded in every set, so the sets differ only between 0x20 and
// 0x7E. Text is handled bytewise: a two-byte UTF-8 character becomes two escapes.
bool in_set(unsigned char c, EncodeSet set) {
  if (c < 0x20 || c > 0x7E) return true;
  switch (set) {
    case EncodeSet::c0_control:
      return false;
    case EncodeSet::fragment:
      return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    case EncodeSet::query:
      return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
    case EncodeSet::special_query:
      return in_set(c, EncodeSet::query) || c == '\'';
    case EncodeSet::path:
      // Node's URL (our reference in tests) leaves '^' in paths as it is.
      return in_set(c, EncodeSet::query) || c == '?' || c == '`' || c == '{' || c == '}';
    case EncodeSet::userinfo:
      return in_set(c, EncodeSet::path) || c == '/' || c == ':' || c == ';' || c == '=' ||
             c == '@' || (c >= '[' && c <= '^') || c == '|';
  }
  return true;
}

// '%' is in none of the sets, so escapes already in the text are not encoded twice: "a%20b c"
// becomes "a%20b%20c" in a path.
void append_encoded(std::string& out, std::string_view text, EncodeSet set) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (in_set(c, set)) {
      out += '%';
      out += kDigits[c >> 4];
      out += kDigits[c & 0xF];
    } else {
      out += ch;
    }
  }
}

// Makes one pass only. A '%' without two hex digits after it is kept, so "%41%4" gives "A%4".
std::string percent_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && is_hex(text[i + 1]) && is_hex(text[i + 2])) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

bool forbidden_host(unsigned char c) {
  switch (c) {
    case 0x00: case 0x09: case 0x0A: case 0x0D: case ' ': case '#': case '/': case ':':
    case '<': case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

bool forbidden_domain(unsigned char c) {
  return forbidden_host(c) || c < 0x20 || c == '%' || c == 0x7F;
}

// ---- IPv4 ----

// One part of an IPv4 address in decimal, octal ("0" prefix) or hexadecimal ("0x"), saturated
// above 2^32 so that any overflow still reads as too large.
std::optional<std::uint64_t> ipv4_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  int radix = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    part.remove_prefix(2);
    radix = 16;
  } else if (part.size() >= 2 && part[0] == '0') {
    part.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (const char c : part) {
    int digit = 0;
    if (radix == 16 && is_hex(c)) {
      digit = hex_value(c);
    } else if (is_digit(c) && c - '0' < radix) {
      digit = c - '0';
    } else {
      return std::nullopt;
    }
    value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
    // The cap keeps long input from wrapping round to a small value: 2^33 times 16 still fits 64
    // bits, and 2^33 lies above the largest limit in parse_ipv4, 2^32.
    if (value > (std::uint64_t{1} << 33)) value = std::uint64_t{1} << 33;
  }
  return value;
}

// Returns at least one part, even for empty text, so callers may use back() unchecked.
std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = text.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, dot - start));
    start = dot + 1;
  }
}

// Decides whether a host must be read as IPv4, ignoring one trailing dot. A last part of digits
// counts even if ipv4_number rejects it, so "a.08" goes to parse_ipv4 and fails there instead of
// passing as a name.
bool ends_in_number(std::string_view domain) {
  std::vector<std::string_view> parts = split_dots(domain);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  if (!last.empty()) {
    bool digits = true;
    for (const char c : last) digits = digits && is_digit(c);
    if (digits) return true;
  }
  return ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view domain) {
  std::vector<std::string_view> parts = split_dots(domain);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (const std::string_view part : parts) {
    const auto n = ipv4_number(part);
    if (!n) return std::nullopt;
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return std::nullopt;
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
         std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

// ---- IPv6 ----

std::optional<std::string> parse_ipv6(std::string_view text) {
  // Fills eight 16-bit pieces from the left. `piece` is the next one to write, and `compress` is
  // the index just after the zero piece that a "::" stands for at the least; what was read after
  // it moves to the right end once the text is used up.
  std::array<std::uint16_t, 8> address{};
  std::size_t piece = 0;
  std::optional<std::size_t> compress;
  std::size_t p = 0;
  auto at = [&](std::size_t i) -> int { return i < text.size() ? text[i] : -1; };
  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    compress = ++piece;
  }
  while (at(p) != -1) {
    if (piece == 8) return std::nullopt;
    if (at(p) == ':') {
      if (compress) return std::nullopt;
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    while (length < 4 && at(p) != -1 && is_hex(static_cast<char>(at(p)))) {
      value = value * 16 + static_cast<unsigned>(hex_value(static_cast<char>(at(p))));
      ++p;
      ++length;
    }
    // A dot means the digits just read start an IPv4 tail. They are read again as decimal, and
    // since the tail takes two pieces it must begin at piece 6 or before.
    if (at(p) == '.') {
      if (length == 0) return std::nullopt;
      p -= length;
      if (piece > 6) return std::nullopt;
      int seen = 0;
      while (at(p) != -1) {
        std::optional<unsigned> part;
        if (seen > 0) {
          if (at(p) == '.' && seen < 4) {
            ++p;
          } else {
            return std::nullopt;
          }
        }
        if (at(p) == -1 || !is_digit(static_cast<char>(at(p)))) return std::nullopt;
        while (at(p) != -1 && is_digit(static_cast<char>(at(p)))) {
          const unsigned digit = static_cast<unsigned>(at(p) - '0');
          if (!part) {
            part = digit;
          } else if (*part == 0) {
            return std::nullopt;
          } else {
            part = *part * 10 + digit;
          }
          if (*part > 255) return std::nullopt;
          ++p;
        }
        // Two decimal parts share one piece: 1.2 gives 1 * 0x100 + 2 = 0x0102. `piece` moves on
        // after the second and the fourth part.
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *part);
        ++seen;
        if (seen == 2 || seen == 4) ++piece;
      }
      if (seen != 4) return std::nullopt;
      break;
    }
    if (at(p) == ':') {
      ++p;
      // A single ':' must be followed by something, so "1:" fails; the second colon of "1::" is
      // left for the next round of the loop.
      if (at(p) == -1) return std::nullopt;
    } else if (at(p) != -1) {
      return std::nullopt;
    }
    address[piece++] = static_cast<std::uint16_t>(value);
  }
  if (compress) {
    // For "::1", `compress` is 1 and `piece` is 2, so one swap moves the 1 from index 1 to index
    // 7. Working from the right end keeps the pieces in order.
    std::size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return std::nullopt;
  }

  // The first longest run of two or more zero pieces is written as "::".
  std::optional<std::size_t> run_start;
  // Only a strictly longer run replaces an earlier one, so the left of two equal runs wins:
  // 1:0:0:2:0:0:3:4 becomes 1::2:0:0:3:4.
  std::size_t best = 1;
  for (std::size_t i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best) {
      best = j - i;
      run_start = i;
    }
    i = j;
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out = "[";
  bool skip_zeros = false;
  for (std::size_t i = 0; i < 8; ++i) {
    if (skip_zeros && address[i] == 0) continue;
    skip_zeros = false;
    if (run_start == i) {
      // Away from the start, the piece before has already written one ':', so a single one
      // completes the "::".
      out += i == 0 ? "::" : ":";
      skip_zeros = true;
      continue;
    }
    std::string digits;
    unsigned v = address[i];
    do {
      digits.insert(digits.begin(), kDigits[v & 0xF]);
      v >>= 4;
    } while (v != 0);
    out += digits;
    if (i != 7) out += ':';
  }
  out += ']';
  return out;
}

// ---- hosts ----

std::optional<std::string> parse_host(std::string_view input, bool special) {
  // Brackets go to the IPv6 parser for every scheme. Otherwise a special host is a decoded,
  // lower-case domain or IPv4 address, while other hosts stay opaque, with case and escapes kept.
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return std::nullopt;
    return parse_ipv6(input.substr(1, input.size() - 2));
  }
  if (!special) {
    for (const char c : input) {
      if (forbidden_host(static_cast<unsigned char>(c))) return std::nullopt;
    }
    std::string out;
    append_encoded(out, input, EncodeSet::c0_control);
    return out;
  }
  // Decoding comes before the checks, so an escaped delimiter is caught: "a%2Fb" becomes "a/b" and
  // is refused, while "EX%41mple" ends as "example". A '%' still left after this one pass is
  // refused too.
  std::string domain = percent_decode(input);
  if (!valid_utf8(domain)) return std::nullopt;
  for (char& c : domain) {
    // Non-ASCII would need IDNA mapping, which this parser leaves out.
    if (static_cast<unsigned char>(c) > 0x7F) return std::nullopt;
    c = lower(c);
  }
  if (domain.empty()) return std::nullopt;
  for (const char c : domain) {
    if (forbidden_domain(static_cast<unsigned char>(c))) return std::nullopt;
  }
  if (ends_in_number(domain)) return parse_ipv4(domain);
  return domain;
}

// ---- paths ----

bool is_single_dot(std::string_view s) { return s == "." || s == "%2e" || s == "%2E"; }

bool is_double_dot(std::string_view s) {
  if (s.size() == 2) return s == "..";
  auto dot = [](std::string_view t) { return t == "." || t == "%2e" || t == "%2E"; };
  if (s.size() == 4) return (dot(s.substr(0, 1)) && dot(s.substr(1))) ||
                            (dot(s.substr(0, 3)) && dot(s.substr(3)));
  if (s.size() == 6) return dot(s.substr(0, 3)) && dot(s.substr(3));
  return false;
}

// The path state of the standard over `input` (after the path start has taken its first
// separator); segments are appended to `segments`.
void parse_path(std::string_view input, bool special, std::vector<std::string>& segments) {
  // Dot segments are recognised after encoding, which leaves "%2e" as it is. Empty input still
  // adds one empty segment, which join_path writes as "/".
  std::size_t start = 0;
  for (;;) {
    std::size_t end = start;
    while (end < input.size() && input[end] != '/' && !(special && input[end] == '\\')) ++end;
    const bool separator = end < input.size();
    std::string buffer;
    append_encoded(buffer, input.substr(start, end - start), EncodeSet::path);
    if (is_double_dot(buffer)) {
      if (!segments.empty()) segments.pop_back();
      // A dot segment at the very end leaves an empty segment, so the path keeps its closing
      // slash: "a/b/.." gives "/a/".
      if (!separator) segments.emplace_back();
    } else if (is_single_dot(buffer)) {
      if (!separator) segments.emplace_back();
    } else {
      segments.push_back(std::move(buffer));
    }
    if (!separator) return;
    start = end + 1;
  }
}

std::string join_path(const std::vector<std::string>& segments) {
  std::string out;
  for (const std::string& segment : segments) {
    out += '/';
    out += segment;
  }
  return out;
}

bool windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

// Splits off the query and the fragment of what follows the authority.
struct Tail {
  // The views point into the caller's text, which must outlive the Tail. An unset query means
  // there was no '?', an empty one that nothing followed it; href keeps that difference.
  std::string_view path;
  std::optional<std::string_view> query;
  std::optional<std::string_view> fragment;
};

Tail split_tail(std::string_view rest) {
  Tail tail;
  // The fragment is cut first, so a '?' after the '#' stays in it: "p?q#f?g" gives path p, query q
  // and fragment f?g.
  if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
    tail.fragment = rest.substr(hash + 1);
    rest = rest.substr(0, hash);
  }
  if (const std::size_t question = rest.find('?'); question != std::string_view::npos) {
    tail.query = rest.substr(question + 1);
    rest = rest.substr(0, question);
  }
  tail.path = rest;
  return tail;
}

// Userinfo, host and port of an authority; false when the standard's parser fails.
bool parse_authority(std::string_view authority, bool special, Url& url) {
  // The last '@' ends the userinfo; earlier ones belong to it and are encoded, so "a@b@h" has the
  // username a%40b and the host h. The first ':' then divides name from password.
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    const std::string_view userinfo = authority.substr(0, at);
    authority = authority.substr(at + 1);
    if (authority.empty()) return false;
    const std::size_t colon = userinfo.find(':');
    append_encoded(url.username, userinfo.substr(0, colon), EncodeSet::userinfo);
    if (colon != std::string_view::npos) {
      append_encoded(url.password, userinfo.substr(colon + 1), EncodeSet::userinfo);
    }
  }
  // Colons inside brackets belong to an IPv6 address, so only one outside them starts the port.
  bool brackets = false;
  std::size_t colon = std::string_view::npos;
  for (std::size_t i = 0; i < authority.size(); ++i) {
    if (authority[i] == '[') brackets = true;
    if (authority[i] == ']') brackets = false;
    if (authority[i] == ':' && !brackets) {
      colon = i;
      break;
    }
  }
  const std::string_view host_text = authority.substr(0, colon);
  if (colon != std::string_view::npos && host_text.empty()) return false;
  if (special && host_text.empty()) return false;
  if (host_text.empty()) {
    url.host = std::string();
  } else {
    url.host = parse_host(host_text, special);
    if (!url.host) return false;
  }
  if (colon != std::string_view::npos) {
    const std::string_view port_text = authority.substr(colon + 1);
    std::uint32_t port = 0;
    for (const char c : port_text) {
      if (!is_digit(c)) return false;
      port = port * 10 + static_cast<std::uint32_t>(c - '0');
      // Checked after each digit, so `port` cannot overflow however long the text is.
      if (port > 65535) return false;
    }
    // An empty port counts as none, and a scheme's default is dropped, so https with 443 stores
    // nothing. A scheme without a default compares unequal to any number and keeps its port.
    if (!port_text.empty() && default_port(url.scheme) != port) {
      url.port = static_cast<std::uint16_t>(port);
    }
  }
  return true;
}

std::size_t authority_end(std::string_view rest, bool special) {
  for (std::size_t i = 0; i < rest.size(); ++i) {
    const char c = rest[i];
    if (c == '/' || c == '?' || c == '#' || (special && c == '\\')) return i;
  }
  return rest.size();
}

void finish_tail(const Tail& tail, bool special, Url& url) {
  if (tail.query) {
    url.query.emplace();
    append_encoded(*url.query, *tail.query, special ? EncodeSet::special_query : EncodeSet::query);
  }
  if (tail.fragment) {
    url.fragment.emplace();
    append_encoded(*url.fragment, *tail.fragment, EncodeSet::fragment);
  }
}

}  // namespace

// Also serves parse_url as the list of special schemes, so adding one here changes how its
// slashes, host and path are parsed. "file" is special but has no port, and is tested separately
// there.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

std::optional<Url> parse_url(std::string_view raw) {
  // Leading and trailing C0 controls and spaces go; tabs and line breaks go everywhere.
  while (!raw.empty() && static_cast<unsigned char>(raw.front()) <= 0x20) raw.remove_prefix(1);
  while (!raw.empty() && static_cast<unsigned char>(raw.back()) <= 0x20) raw.remove_suffix(1);
  std::string input;
  for (const char c : raw) {
    if (c != '\t' && c != '\n' && c != '\r') input += c;
  }

  Url url;
  std::size_t colon = 0;
  if (input.empty() || !is_alpha(input[0])) return std::nullopt;
  for (;; ++colon) {
    if (colon == input.size()) return std::nullopt;
    const char c = input[colon];
    if (c == ':') break;
    if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    url.scheme += lower(c);
  }
  // `rest` and the views cut from it refer to `input`, which must not change from here on.
  std::string_view rest = std::string_view(input).substr(colon + 1);
  const bool special = default_port(url.scheme).has_value() || url.scheme == "file";
  std::vector<std::string> segments;

  if (url.scheme == "file") {
    const Tail tail = split_tail(rest);
    std::string_view path = tail.path;
    auto slash = [](char c) { return c == '/' || c == '\\'; };
    if (path.size() >= 2 && slash(path[0]) && slash(path[1])) {
      path.remove_prefix(2);
      std::size_t end = 0;
      while (end < path.size() && !slash(path[end])) ++end;
      const std::string_view host_text = path.substr(0, end);
      if (windows_drive_letter(host_text)) {
        url.host = std::string();
      } else {
        path.remove_prefix(end);
        if (host_text.empty()) {
          url.host = std::string();
        } else {
          url.host = parse_host(host_text, true);
          if (!url.host) return std::nullopt;
          if (*url.host == "localhost") url.host = std::string();
        }
      }
    } else {
      url.host = std::string();
    }
    // Only whether a file URL parses matters here (the policy refuses the scheme), so its path
    // is kept without the standard's drive-letter rules.
    if (!path.empty() && slash(path[0])) path.remove_prefix(1);
    parse_path(path, true, segments);
    url.path = join_path(segments);
    finish_tail(tail, true, url);
    return url;
  }

  if (special) {
    while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);
    const std::size_t end = authority_end(rest, true);
    if (!parse_authority(rest.substr(0, end), true, url)) return std::nullopt;
    const Tail tail = split_tail(rest.substr(end));
    std::string_view path = tail.path;
    // One separator is removed because join_path puts it back; with no path at all the result is
    // "/".
    if (!path.empty() && (path.front() == '/' || path.front() == '\\')) path.remove_prefix(1);
    parse_path(path, true, segments);
    url.path = join_path(segments);
    finish_tail(tail, true, url);
    return url;
  }

  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const std::size_t end = authority_end(rest, false);
    if (!parse_authority(rest.substr(0, end), false, url)) return std::nullopt;
    const Tail tail = split_tail(rest.substr(end));
    // authority_end stopped at '/', '?' or '#', so a non-empty path starts with '/' here. An empty
    // one stays empty, unlike for special schemes.
    if (!tail.path.empty()) parse_path(tail.path.substr(1), false, segments);
    url.path = join_path(segments);
    finish_tail(tail, false, url);
    return url;
  }
  const Tail tail = split_tail(rest);
  if (rest.starts_with("/")) {
    parse_path(tail.path.substr(1), false, segments);
    url.path = join_path(segments);
  } else {
    // A path without a leading '/' is opaque, as in "mailto:a@b": it is not split into segments,
    // and only bytes outside printable ASCII are encoded.
    append_encoded(url.path, tail.path, EncodeSet::c0_control);
  }
  finish_tail(tail, false, url);
  return url;
}

std::string Url::href() const {
  std::string out = scheme + ":";
  if (host) {
    out += "//";
    if (!username.empty() || !password.empty()) {
      out += username;
      if (!password.empty()) out += ":" + password;
      out += '@';
    }
    out += *host;
    if (port) out += ":" + std::to_string(*port);
  } else if (path.starts_with("//")) {
    // Without a host, a path such as //p would be read back as the host p. The "/." prevents that
    // and vanishes again when parsed.
    out += "/.";
  }
  out += path;
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

}  // namespace kq::release::channel
