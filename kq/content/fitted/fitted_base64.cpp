#include "kq/content/fitted/fitted_base64.h"

#include <array>
#include <cstdint>

#include "kq/json/base64.h"

namespace kq::content::fitted {

namespace {

// The value of each alphabet character; "=" stands for six zero bits wherever it stands.
constexpr auto kValues = [] {
  constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::array<int, 256> table{};
  table.fill(-1);
  for (std::size_t i = 0; i < alphabet.size(); ++i) table[static_cast<unsigned char>(alphabet[i])] = static_cast<int>(i);
  table['='] = 0;
  return table;
}();

}  // namespace

Result<Bytes> decode_fitted_base64(std::string_view text, std::size_t max) {
  const std::size_t width = 4 * ((max + 2) / 3);
  if (text.size() % 4 != 0 || text.size() > width) return fail("fitted base64 bound/width");
  Bytes bytes;
  bytes.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const int v = kValues[static_cast<unsigned char>(text[i + k])];
      if (v < 0) return fail("fitted base64 alphabet");
      group = (group << 6) | static_cast<std::uint32_t>(v);
    }
    bytes.push_back(static_cast<std::uint8_t>(group >> 16));
    if (text[i + 2] != '=') bytes.push_back(static_cast<std::uint8_t>(group >> 8));
    if (text[i + 3] != '=') bytes.push_back(static_cast<std::uint8_t>(group));
  }
  // Decoding above takes "=" anywhere and drops spare bits; only the encoder's own text stands.
  if (bytes.size() > max || json::encode_base64(bytes) != text) return fail("noncanonical fitted base64");
  return bytes;
}

}  // namespace kq::content::fitted
