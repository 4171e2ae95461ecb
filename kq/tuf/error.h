// The errors of the TUF client. Every failure carries a kind that callers may branch on; the
// message is a debug text for logs and tests, never meant as the program's own error text.
#pragma once

#include <any>
#include <cstdint>
#include <expected>
#include <string>
#include <utility>

namespace kq::tuf {

enum class ErrorKind : unsigned char {
  bad_signature,       // a signature by an authorised key did not verify, and the threshold was missed
  missing_signatures,  // too few valid signatures by distinct authorised keys (no bad one among them)
  expired,             // the document's expiry is at or before the reference time
  not_found,           // the repository has no such document; role() and version() name it
  repository,          // raised by a repository: label() and the boxed source()
  bad_version,         // not the version that was asked for, or that the parent describes
  rollback,            // older than the trusted document, or names older documents than it
  length_or_hash,      // bytes differ from the length or a digest the parent describes
  too_large,           // more bytes than the bound of the request
  json,                // not JSON, or not representable in canonical JSON
  invalid_metadata,    // JSON of the wrong shape for the role
  missing_role,        // a role's parent is not trusted yet, or no targets are trusted
  invalid_target_path, // a target name that is not a valid target path
  target_not_found,    // the trusted targets metadata does not describe the path
};

class Error {
 public:
  Error(ErrorKind kind, std::string message) : kind_(kind), message_(std::move(message)) {}

  // The repository's answer that no document exists for `role` at `version` (0: unversioned).
  static Error not_found(std::string role, std::uint32_t version);
  // An error raised by a repository. `source` boxes the repository's own error value, so that
  // the caller that supplied the repository can recognise its type and take it back out.
  static Error repository(std::string label, std::any source);

  ErrorKind kind() const { return kind_; }
  const std::string& message() const { return message_; }

  // not_found only: the role name and version (0: unversioned) that were requested.
  const std::string& role() const { return role_; }
  std::uint32_t version() const { return version_; }

  // repository only.
  const std::string& label() const { return label_; }
  const std::any& source() const { return source_; }

 private:
  ErrorKind kind_;
  std::string message_;
  std::string role_;
  std::uint32_t version_ = 0;
  std::string label_;
  std::any source_;
};

template <class T>
using Result = std::expected<T, Error>;
using Status = Result<void>;

inline std::unexpected<Error> fail(ErrorKind kind, std::string message) {
  return std::unexpected<Error>(Error(kind, std::move(message)));
}
inline std::unexpected<Error> fail(Error error) { return std::unexpected<Error>(std::move(error)); }

}  // namespace kq::tuf

// KQ_TRY for kq::tuf::Result: returns the tuf::Error from the enclosing function.
#define KQ_TUF_TRY(...)                                                 \
  ({                                                                    \
    auto&& kq_tuf_try_result_ = (__VA_ARGS__);                          \
    if (!kq_tuf_try_result_.has_value())                                \
      return ::std::unexpected<::kq::tuf::Error>(                       \
          ::std::move(kq_tuf_try_result_).error());                     \
    ::std::move(kq_tuf_try_result_).value();                            \
  })
