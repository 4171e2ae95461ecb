// The one grammar for the secure web addresses that realm messages carry (the voice endpoint
// and the browser redirect): absolute "https://" addresses with a lower-case host name that is
// not a number, an optional port other than the default one, and a path of one or more plain
// segments; no user information, query, fragment, percent escape or trailing slash.
#pragma once

#include <string_view>

namespace kq::protocol {

bool check_web_address(std::string_view text);
// 1 to 65535 in canonical decimal, not 443.
bool check_web_port(std::string_view port);
// A segment that is empty, "." or "..", or holds a byte outside letters, digits and "-._~".
bool has_bad_path_segment(std::string_view path);

}  // namespace kq::protocol
