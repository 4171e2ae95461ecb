// A text that must never be shown: access codes, code verifiers, voice tokens. Its stream form
// (the one that logs and test failures print) names only its length.
#pragma once

#include <ostream>
#include <string>

namespace kq::protocol {

struct SecretText {
  std::string value;
  friend bool operator==(const SecretText&, const SecretText&) = default;
  friend std::ostream& operator<<(std::ostream& out, const SecretText& secret) {
    return out << "<secret, " << secret.value.size() << " bytes>";
  }
};

}  // namespace kq::protocol
