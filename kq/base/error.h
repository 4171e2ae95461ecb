// The error value every fallible step of the program returns, and the Result type around it.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <utility>

namespace kq {

// What kind of failure an Error carries. Callers branch on the text, never on a code; the kind
// only keeps the debug form of a realm decode error apart from an ordinary text.
enum class ErrorKind : unsigned char {
  text,    // the program's own phrase or a wrapped OS/JSON display text
  decode,  // a static phrase of the realm protocol or the publication checks
};

// A failure as the user may see it: one short text, never a numeric code of our own.
class Error {
 public:
  explicit Error(std::string text, ErrorKind kind = ErrorKind::text)
      : text_(std::move(text)), kind_(kind) {}

  const std::string& text() const { return text_; }
  ErrorKind kind() const { return kind_; }

  // Decode("phrase") for a decode error, the text itself otherwise.
  std::string debug() const;

  friend bool operator==(const Error&, const Error&) = default;

 private:
  std::string text_;
  ErrorKind kind_;
};

template <class T>
using Result = std::expected<T, Error>;

// The failure of a step that has no value of its own.
using Status = Result<void>;

inline std::unexpected<Error> fail(std::string text) {
  return std::unexpected<Error>(Error(std::move(text)));
}
inline std::unexpected<Error> fail(Error error) { return std::unexpected<Error>(std::move(error)); }

// Success of a Status.
inline Status ok() { return {}; }

}  // namespace kq

// Evaluates a Result expression; on failure returns its error from the enclosing function,
// otherwise yields the value (nothing for a Status).
//   auto bytes = KQ_TRY(read_public_file(path, 4096));
#define KQ_TRY(...)                                                     \
  ({                                                                    \
    auto&& kq_try_result_ = (__VA_ARGS__);                              \
    if (!kq_try_result_.has_value())                                    \
      return ::std::unexpected<::kq::Error>(                            \
          ::std::move(kq_try_result_).error());                         \
    ::std::move(kq_try_result_).value();                                \
  })
