// Absolute URLs as the WHATWG URL Standard parses them, for the one use the program has: deciding
// whether a repository base URL may be fetched.
//
// The parser covers the standard's basic URL parser without a base URL and without a state
// override: scheme, the special schemes with their default ports and backslashes, userinfo,
// hosts (domains, the IPv4 number forms, IPv6 literals, opaque hosts), ports, paths with dot
// segments, queries and fragments. Domains are left as ASCII: a host that holds anything but
// ASCII once percent-decoded is refused, where the standard would map it through IDNA.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kq::release::channel {

struct Url {
  std::string scheme;  // lower case, without the ':'
  std::string username;
  std::string password;
  std::optional<std::string> host;  // serialised; an empty text for an empty host
  std::optional<std::uint16_t> port;  // absent when not given or equal to the scheme's default
  std::string path;  // serialised ("/a/b", or the opaque path)
  std::optional<std::string> query;  // without the '?'; present (maybe empty) when one was given
  std::optional<std::string> fragment;  // without the '#'

  // The serialisation (the standard's href).
  std::string href() const;
};

// The URL `input` denotes, or nothing when the standard's parser fails on it.
std::optional<Url> parse_url(std::string_view input);

// The default port of a special scheme ("http" 80, "https" 443, "ws" 80, "wss" 443, "ftp" 21).
std::optional<std::uint16_t> default_port(std::string_view scheme);

}  // namespace kq::release::channel
