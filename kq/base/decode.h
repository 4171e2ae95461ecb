// The decode error of the realm protocol and of the publication checks: one static phrase.
#pragma once

#include <string_view>

#include "kq/base/error.h"

namespace kq {

// The phrase (a static one such as "truncated frame") as a general error value of the decode
// kind: its display text is the phrase alone, its debug form Decode("phrase"). Cannot fail.
inline Error decode_error(std::string_view phrase) {
  return Error(std::string(phrase), ErrorKind::decode);
}

// The same, ready to return from a Result-producing function.
inline std::unexpected<Error> decode_failure(std::string_view phrase) {
  return std::unexpected<Error>(decode_error(phrase));
}

}  // namespace kq
