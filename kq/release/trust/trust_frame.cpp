/*
 * Builds and takes apart the trust.bin frame. Writing checks the size limits, optionally deflates
 * the JSON, fills the header and appends the data; the digest covers the JSON, not the compressed
 * bytes, so both encodings of one text carry the same digest. Reading goes through the header
 * first, then decodes under an output limit taken from the declared length, and compares length
 * and digest last. No state is kept between calls.
 */
#include "kq/release/trust/trust_frame.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "kq/base/hex.h"
#include "kq/base/sha256.h"

namespace kq::release::trust {
namespace {

constexpr std::string_view kMagic = "VLQTRST1";
constexpr std::size_t kZlibStep = 0x8000;  // 32 KiB in and out

// Writes the low byte first into bytes that must already exist; nothing is appended and `at` isn't
// checked.
void put_u16_at(Bytes& out, std::size_t at, std::uint16_t v) {
  out[at] = static_cast<std::uint8_t>(v);
  out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void put_u32_at(Bytes& out, std::size_t at, std::uint32_t v) {
  for (std::size_t i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
// Goes from the highest byte down, so the bytes 04 03 02 01 give 0x01020304. The caller must have
// checked that four bytes are there.
std::uint32_t get_u32(ByteView in, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | in[at + static_cast<std::size_t>(i)];
  return v;
}

Result<Bytes> deflate_zlib(ByteView json) {
  z_stream z{};
  if (deflateInit(&z, 6) != Z_OK) return fail("compressor failed");
  Bytes out;
  std::uint8_t buffer[kZlibStep];
  // Set once: deflate moves next_in forward itself, so later rounds only refill avail_in.
  z.next_in = const_cast<Bytef*>(json.data());
  std::size_t left = json.size();
  int rc = Z_OK;
  do {
    // avail_in is a 32-bit count, so a larger input goes in pieces of at most 1 GiB. The caller's
    // 64 MiB limit means a single piece here.
    const uInt chunk = static_cast<uInt>(std::min<std::size_t>(left, 1u << 30));
    z.avail_in = chunk;
    left -= chunk;
    // `left` is already reduced, so Z_FINISH goes with the last piece. Empty input gets it in the
    // first round and still yields a complete stream.
    const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    do {
      z.next_out = buffer;
      z.avail_out = sizeof buffer;
      rc = deflate(&z, flush);
      if (rc == Z_STREAM_ERROR) {
        deflateEnd(&z);
        return fail("compressor failed");
      }
      out.insert(out.end(), buffer, buffer + (sizeof buffer - z.avail_out));
    } while (z.avail_out == 0);
  } while (rc != Z_STREAM_END);
  deflateEnd(&z);
  return out;
}

// Inflates `data`, producing at most `limit` bytes; fails only on invalid or cut-short data, or
// when the stream does not use exactly all of `data`.
Result<Bytes> inflate_zlib(ByteView data, std::size_t limit) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return fail("corrupt deflate stream");
  Bytes out;
  std::size_t fed = 0;
  // The caller passes the declared length plus one, so the limit is at least 1 and inflate runs at
  // least once even when no data is given.
  while (out.size() < limit) {  // output beyond the limit is never produced
    if (z.avail_in == 0 && fed < data.size()) {
      const std::size_t n = std::min(kZlibStep, data.size() - fed);
      z.next_in = const_cast<Bytef*>(data.data() + fed);
      z.avail_in = static_cast<uInt>(n);
      fed += n;
    }
    const std::size_t room = std::min(kZlibStep, limit - out.size());
    const std::size_t before = out.size();
    out.resize(before + room);
    z.next_out = out.data() + before;
    z.avail_out = static_cast<uInt>(room);
    const int rc = inflate(&z, Z_NO_FLUSH);
    const std::size_t produced = room - z.avail_out;
    out.resize(before + produced);
    if (rc == Z_STREAM_END) break;
    // Z_BUF_ERROR only says that no progress was possible with this input and room; the next round
    // feeds more or the test below ends the loop.
    if (rc != Z_OK && rc != Z_BUF_ERROR) {
      inflateEnd(&z);
      return fail("corrupt deflate stream");
    }
    // With room to write, no output and no input left, the stream can't reach its end any more.
    // Without this test a cut stream would loop forever.
    if (produced == 0 && z.avail_in == 0 && fed == data.size()) {
      inflateEnd(&z);
      return fail("incomplete deflate stream");
    }
  }
  const std::uint64_t consumed = z.total_in;
  inflateEnd(&z);
  // total_in counts what inflate really used. It falls short when bytes follow the stream's end,
  // and also when the loop stopped at the limit before reading that end.
  if (consumed != data.size()) return fail("zlib trailing bytes");
  return out;
}

// The 51-byte header, with room reserved for the data that follows it.
Bytes frame_header(std::uint8_t encoding, std::size_t stored, std::size_t json, const Digest& sha256) {
  // Field offsets: magic 0, version 8, encoding 10, stored length 11, decoded length 15, digest 19
  // to 50. The callers check both lengths against their capacities first, so the casts to 32 bits
  // lose nothing.
  Bytes frame(kTrustHeaderBytes);
  std::memcpy(frame.data(), kMagic.data(), kMagic.size());
  put_u16_at(frame, 8, 1);
  frame[10] = encoding;
  put_u32_at(frame, 11, static_cast<std::uint32_t>(stored));
  put_u32_at(frame, 15, static_cast<std::uint32_t>(json));
  std::memcpy(frame.data() + 19, sha256.data(), sha256.size());
  frame.reserve(kTrustHeaderBytes + stored);
  return frame;
}

}  // namespace

Result<Bytes> frame_trust_json(std::string_view json, bool compress) {
  if (!compress) {
    const std::string_view pieces[] = {json};
    return frame_stored_json(pieces, sha256_digest(as_bytes(json)));
  }
  if (json.size() > kTrustDecodedCapacity) return fail("trust decoded capacity");
  const Bytes data = KQ_TRY(deflate_zlib(as_bytes(json)));
  if (data.size() > kTrustStoredCapacity) return fail("trust encoded capacity");
  Bytes frame = frame_header(1, data.size(), json.size(), sha256_digest(as_bytes(json)));
  frame.insert(frame.end(), data.begin(), data.end());
  return frame;
}

Result<Bytes> frame_stored_json(std::span<const std::string_view> pieces, const Digest& sha256) {
  std::size_t size = 0;
  for (const auto piece : pieces) size += piece.size();
  // The decoded limit comes first: 70 MiB reports the decoded capacity, 40 MiB the encoded one,
  // although 40 MiB might fit when compressed.
  if (size > kTrustDecodedCapacity) return fail("trust decoded capacity");
  if (size > kTrustStoredCapacity) return fail("trust encoded capacity");
  Bytes frame = frame_header(0, size, size, sha256);
  for (const auto piece : pieces) {
    const ByteView bytes = as_bytes(piece);
    frame.insert(frame.end(), bytes.begin(), bytes.end());
  }
  return frame;
}

Result<Bytes> unframe_trust_json(ByteView frame) {
  // The size test must stay first, since the reads after it index into the header.
  if (frame.size() < kTrustHeaderBytes || frame.size() > kTrustFrameCapacity ||
      std::memcmp(frame.data(), kMagic.data(), kMagic.size()) != 0 ||
      (frame[8] | (frame[9] << 8)) != 1) {
    return fail("trust frame");
  }
  const std::uint32_t stored = get_u32(frame, 11);
  const std::uint32_t payload = get_u32(frame, 15);
  // The sum is made in 64 bits, so it can't wrap. A frame with 52 data bytes must be exactly 103
  // bytes long.
  if (stored > kTrustStoredCapacity || payload > kTrustDecodedCapacity ||
      frame.size() != std::uint64_t{stored} + kTrustHeaderBytes) {
    return fail("trust frame length");
  }
  const ByteView data = frame.subspan(kTrustHeaderBytes);
  Bytes decoded;
  switch (frame[10]) {
    case 0:
      decoded.assign(data.begin(), data.end());
      break;
    case 1:
      // The extra byte leaves inflate room to read the end of a stream that has exactly the
      // declared length, and lets a longer one show itself.
      decoded = KQ_TRY(inflate_zlib(data, std::size_t{payload} + 1));
      break;
    default:
      return fail("trust codec");
  }
  const Digest digest = sha256_digest(decoded);
  // The length is compared as well because the digest covers the JSON and not the header's fields.
  if (decoded.size() != payload || !std::equal(digest.begin(), digest.end(), frame.begin() + 19)) {
    return fail("trust payload identity");
  }
  return decoded;
}

}  // namespace kq::release::trust
