// The decode error of the realm protocol and of the publication checks: one static phrase.
#pragma once

#include <string_view>

#include "kq/base/error.h"

namespace kq {

// A static phrase such as "truncated frame". Its display text is the phrase alone; its debug
// form is Decode("phrase").
struct Decode {
  std::string_view phrase;
  friend bool operator==(const Decode&, const Decode&) = default;
};

// The phrase as a general error value of the decode kind; cannot fail.
inline Error decode_error(std::string_view phrase) {
  return Error(std::string(phrase), ErrorKind::decode);
}

// The same, ready to return from a Result-producing function.
inline std::unexpected<Error> decode_failure(std::string_view phrase) {
  return std::unexpected<Error>(decode_error(phrase));
}

}  // namespace kq
