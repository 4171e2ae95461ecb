// The fresh name a kit tool makes its work in progress under, beside what it will replace.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "kq/base/error.h"

namespace kq::tools {

// Makes an entry under a fresh name made from `name`: "NAME.SUFFIX" while that name is free,
// else "NAME.<16 random hexadecimal digits>.SUFFIX", a new one for each name found taken.
// `make` makes the entry (an exclusive create, which never opens what is there), failing with
// "File exists (os error 17)" when the name is taken; any other failure of it ends the attempt.
// Returns the name made.
Result<std::string> make_fresh_entry(const std::string& name,
                                     const std::function<Status(const std::string&)>& make,
                                     std::string_view suffix = "partial");

}  // namespace kq::tools
