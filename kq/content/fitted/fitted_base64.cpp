#include "kq/content/fitted/fitted_base64.h"

#include "kq/json/base64.h"

namespace kq::content::fitted {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";

}  // namespace

Result<Bytes> decode_fitted_base64(std::string_view text, std::size_t max) {
  const std::size_t width = 4 * ((max + 2) / 3);
  if (text.size() % 4 != 0 || text.size() > width) return fail("fitted base64 bound/width");
  if (text.find_first_not_of(kAlphabet) != std::string_view::npos) return fail("fitted base64 alphabet");
  // Within the width, the shared check refuses exactly the texts that are not the encoder's own.
  Result<Bytes> bytes = json::check_canonical_base64(text);
  if (!bytes || bytes->size() > max) return fail("noncanonical fitted base64");
  return bytes;
}

}  // namespace kq::content::fitted
