/*
 * Builds the form check of a producer pin from the shared text rules; neither function opens the
 * named file or compares it with the digest.
 */
#include "kq/content/chain/producer_pin.h"

#include "kq/content/chain/text_rules.h"

namespace kq::content {

bool producer_texts_hold(std::string_view repository, std::string_view commit, std::string_view path,
                         std::string_view sha256) {
  return is_printable(repository, 64) && is_printable(path, 128) && is_lower_hex(commit, 40) &&
         is_lower_hex(sha256, 64);
}

bool producer_pin_holds(const Producer& pin) {
  return producer_texts_hold(pin.repository, pin.commit, pin.path, pin.sha256) && pin.bytes != 0;
}

}  // namespace kq::content
