// The rules for texts that players write into realm messages: which characters are control
// characters (Unicode Cc and Cf, the line and paragraph separators), what trimming drops (the
// White_Space characters), and the bounds of social names, lines and texts and of page texts.
// Every function takes well-formed UTF-8 and counts bytes and scalar values as its rule says.
#pragma once

#include <string>
#include <string_view>

#include "kq/base/error.h"

namespace kq::protocol {

bool is_control_character(char32_t c);
bool is_free_of_control_characters(std::string_view text);
// Every control character replaced by one space.
std::string blank_control_characters(std::string_view text);

Status check_social_line(std::string_view text);  // "social line bound"
Status check_social_name(std::string_view text);  // "social name bound"
Status check_social_text(std::string_view text);  // "social text bound"

enum class PageTextVerdict { acceptable, blank, too_long, forbidden_character };
PageTextVerdict classify_page_text(std::string_view text);

}  // namespace kq::protocol
