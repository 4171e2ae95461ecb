/*
 * Builds the debug form, in which only decode errors are wrapped.
 */
#include "kq/base/error.h"

namespace kq {

std::string Error::debug() const {
  if (kind_ == ErrorKind::decode) return "Decode(\"" + text_ + "\")";
  return text_;
}

}  // namespace kq
