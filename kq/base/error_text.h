// The display texts of foreign errors (operating system, JSON) and the cut every one of them
// gets before the user sees it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "kq/base/error.h"

namespace kq {

// Wrapped error texts keep at most this many Unicode scalar values.
inline constexpr std::size_t kErrorTextChars = 384;

// The first `max_chars` scalar values of a UTF-8 text, never splitting one. Bytes that are not
// valid UTF-8 count one character each, so the cut always terminates.
std::string cut_chars(std::string_view text, std::size_t max_chars = kErrorTextChars);

// "message (os error N)" for an errno value, cut to 384 characters.
std::string io_error_text(int os_error);

// The same text as an Error.
Error os_error(int os_error);

// "message at line L column C" (no suffix when line is 0), cut to 384 characters.
std::string json_error_text(std::string_view message, std::uint64_t line, std::uint64_t column);

}  // namespace kq
