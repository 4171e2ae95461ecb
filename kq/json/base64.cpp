/*
 * Encodes bytes as padded text and accepts only text that the encoder itself would produce. The
 * check bounds the text, decodes it strictly, then bounds the bytes and encodes them again for
 * comparison. Both directions use the same alphabet, from which the decoding table is built.
 */
#include "kq/json/base64.h"

#include <array>

namespace kq::json {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Characters outside the alphabet stay at -1, and so does '=', which is why padding anywhere but
// at the end fails in the decoder.
constexpr auto kDecode = [] {
  std::array<int, 256> table{};
  table.fill(-1);
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = i;
  return table;
}();

// Strict decoding: whole quads, padding only at the end, zero extra bits.
bool decode(std::string_view text, Bytes& out) {
  if (text.size() % 4 != 0) return false;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int pad = 0;
    if (last && text[i + 3] == '=') pad = text[i + 2] == '=' ? 2 : 1;
    std::uint32_t quad = 0;
    for (int k = 0; k < 4 - pad; ++k) {
      const int v = kDecode[static_cast<unsigned char>(text[i + k])];
      if (v < 0) return false;
      quad = (quad << 6) | static_cast<std::uint32_t>(v);
    }
    // Moves a short quad to its full 24-bit position, so the unused low bits can be tested. "Zg=="
    // gives 0x660000 and the byte 0x66, while "Zh==" gives 0x661000, whose low 16 bits are not
    // zero, and is refused.
    quad <<= 6 * pad;
    if (pad == 2 && (quad & 0xFFFF) != 0) return false;
    if (pad == 1 && (quad & 0xFF) != 0) return false;
    out.push_back(static_cast<std::uint8_t>(quad >> 16));
    if (pad < 2) out.push_back(static_cast<std::uint8_t>(quad >> 8));
    if (pad < 1) out.push_back(static_cast<std::uint8_t>(quad));
  }
  return true;
}

}  // namespace

std::string encode_base64(ByteView bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    std::uint32_t v = static_cast<std::uint32_t>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<std::uint32_t>(bytes[i + 1]) << 8;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

Result<Bytes> check_canonical_base64(std::string_view text) {
  if (text.size() > kBase64MaxChars) return fail("base64 bound");
  Bytes bytes;
  if (!decode(text, bytes)) return fail("metadata base64");
  // The size is tested first, so oversized data is not encoded again.
  if (bytes.size() > kBase64MaxBytes || encode_base64(bytes) != text) return fail("canonical base64");
  return bytes;
}

}  // namespace kq::json
