/*
 * Builds the two kinds of error that carry more than a message, filling the extra fields after
 * construction.
 */
#include "kq/tuf/error.h"

namespace kq::tuf {

Error Error::not_found(std::string role, std::uint32_t version) {
  // The text is composed before role is moved into the error, which would leave it unspecified.
  std::string message = "metadata not found: " + role;
  if (version != 0) message += " version " + std::to_string(version);
  Error error(ErrorKind::not_found, std::move(message));
  error.role_ = std::move(role);
  error.version_ = version;
  return error;
}

Error Error::repository(std::string label, std::any source) {
  Error error(ErrorKind::repository, "repository error: " + label);
  error.label_ = std::move(label);
  error.source_ = std::move(source);
  return error;
}

}  // namespace kq::tuf
