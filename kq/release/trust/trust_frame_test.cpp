/*
 * Checks the frame codec from both sides: what the writer makes must read back, and hand-built
 * frames must be refused with the text of the check they are meant to reach. The reader also gets
 * streams compressed by Python, so that agreement between this writer and reader isn't the only
 * evidence. The refusals depend on the reader's order: header, lengths, encoding, inflating, then
 * length and digest of the result. Python 3 must be on the path.
 */
#include "kq/release/trust/trust_frame.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <unistd.h>

#include "kq/base/sha256.h"

namespace kq::release::trust {
namespace {

// A header written by hand, so that every field can be wrong on its own.
Bytes frame_of(ByteView data, std::uint8_t encoding, std::uint64_t stored, std::uint32_t payload,
               const Digest& digest, std::uint16_t format = 1) {
  // No length or digest is derived from `data`; the caller states them, which lets a header
  // contradict its contents. `stored` is cut to its low four bytes.
  Bytes f = to_bytes("VLQTRST1");
  f.push_back(static_cast<std::uint8_t>(format));
  f.push_back(static_cast<std::uint8_t>(format >> 8));
  f.push_back(encoding);
  for (int i = 0; i < 4; ++i) f.push_back(static_cast<std::uint8_t>(stored >> (8 * i)));
  for (int i = 0; i < 4; ++i) f.push_back(static_cast<std::uint8_t>(payload >> (8 * i)));
  f.insert(f.end(), digest.begin(), digest.end());
  f.insert(f.end(), data.begin(), data.end());
  return f;
}

// Compresses with Python's zlib, an implementation independent of the one under test's
// caller; the last `cut` bytes of the stream are left off.
Bytes python_zlib(std::string_view text, int cut = 0) {
  // The slice ends at len(d)-cut rather than at -cut, because d[:-0] would be empty when nothing
  // is to be cut.
  const std::string cmd = "python3 -c \"import sys,zlib; d=zlib.compress(sys.stdin.buffer.read(),6); "
                          "sys.stdout.buffer.write(d[:len(d)-" + std::to_string(cut) + "])\"";
  static int serial = 0;
  // The process id and the serial number keep concurrent test processes and repeated calls from
  // sharing an input file.
  const std::string in_path = ::testing::TempDir() + "/kq-zin-" + std::to_string(::getpid()) + "-" +
                              std::to_string(++serial);
  FILE* in = std::fopen(in_path.c_str(), "wb");
  std::fwrite(text.data(), 1, text.size(), in);
  std::fclose(in);
  // popen gives a pipe in one direction only, so the text goes in through the file and the pipe
  // carries the compressed bytes back.
  std::unique_ptr<FILE, int (*)(FILE*)> p(popen((cmd + " < " + in_path).c_str(), "r"), pclose);
  Bytes out;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p.get())) > 0;) out.insert(out.end(), buf, buf + n);
  std::remove(in_path.c_str());
  return out;
}

const std::string kJson = R"({"schema":"velquor.v4.release-trust/1","records":[]})";

TEST(TrustFrame, StoredAndCompressedRoundTrip) {
  for (bool compress : {false, true}) {
    auto frame = frame_trust_json(kJson, compress);
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ((*frame)[10], compress ? 1 : 0);
    if (!compress) {
      // Stored data is the JSON unchanged: 51 header bytes and 52 of text make 103.
      EXPECT_EQ(frame->size(), kTrustHeaderBytes + kJson.size());
    }
    auto json = unframe_trust_json(*frame);
    ASSERT_TRUE(json.has_value()) << json.error().text();
    EXPECT_EQ(as_text(*json), kJson);
  }
}

TEST(TrustFrame, ReadsAStreamOfAnotherZlib) {
  // The output takes seven rounds of the inflate loop: six of 32,768 bytes and a last one of
  // 3,392.
  const std::string big(200'000, 'q');  // several 32 KiB steps in and out
  for (const std::string& text : {kJson, big}) {
    const Bytes z = python_zlib(text);
    // A missing python3 shows up here as an empty stream instead of as a puzzling codec error.
    ASSERT_FALSE(z.empty());
    auto json = unframe_trust_json(frame_of(z, 1, z.size(), text.size(), sha256_digest(as_bytes(text))));
    ASSERT_TRUE(json.has_value()) << json.error().text();
    EXPECT_EQ(as_text(*json), text);
  }
}

TEST(TrustFrame, RefusedFrames) {
  const ByteView json = as_bytes(kJson);
  const Digest good = sha256_digest(json);
  const std::uint32_t n = static_cast<std::uint32_t>(json.size());
  const Bytes z = python_zlib(kJson);
  const std::uint32_t zn = static_cast<std::uint32_t>(z.size());
  // The frame made from this declares zn + 1 stored bytes, so the length check passes and the
  // extra byte is left for the inflater to notice.
  Bytes z_trailing = z;
  z_trailing.push_back(0);
  // A zlib stream ends in a four-byte checksum, so cutting five bytes also removes the last byte
  // of the compressed data.
  const Bytes z_cut = python_zlib(kJson, 5);
  // The low four bits of the first byte name the method and must be 8 for deflate; 0xAB has 11
  // there, so inflate refuses the header.
  Bytes garbage(40, 0xAB);
  Bytes bad_magic = frame_of(json, 0, n, n, good);
  bad_magic[0] = 'W';
  // The header declares 52 data bytes, but 53 follow it.
  const Bytes padded = [&] {
    Bytes f = frame_of(json, 0, n, n, good);
    f.push_back(' ');
    return f;
  }();
  // Declaring 50 of the 52 bytes sets the inflate limit to 51. The loop stops there before the
  // stream's end is read, so the refusal is about trailing bytes even though the digest fits the
  // shorter text.
  const std::string shorter = kJson.substr(0, kJson.size() - 2);

  struct Case {
    const char* name;
    Bytes frame;
    const char* text;
  };
  // A case aimed at a late check needs valid earlier fields, or an earlier text would answer: the
  // identity cases, for instance, have a right magic, version, stored length and encoding.
  const Case cases[] = {
      {"shorter than a header", Bytes(50, 0), "trust frame"},
      {"longer than the largest frame", Bytes(kTrustFrameCapacity + 1, 0), "trust frame"},
      {"wrong magic", bad_magic, "trust frame"},
      {"format version 2", frame_of(json, 0, n, n, good, 2), "trust frame"},
      {"one byte beyond the stored length", padded, "trust frame length"},
      {"stored length above 32 MiB", frame_of({}, 0, kTrustStoredCapacity + 1, 0, good), "trust frame length"},
      {"payload length above 64 MiB", frame_of(json, 0, n, kTrustDecodedCapacity + 1, good), "trust frame length"},
      {"encoding 2", frame_of(json, 2, n, n, good), "trust codec"},
      {"stored length differs from payload length", frame_of(json, 0, n, n + 1, good), "trust payload identity"},
      {"digest of other bytes", frame_of(json, 0, n, n, sha256_digest(as_bytes("x"))), "trust payload identity"},
      {"zlib with a byte after the stream", frame_of(z_trailing, 1, zn + 1, n, good), "zlib trailing bytes"},
      {"zlib inflating to fewer bytes than declared", frame_of(z, 1, zn, n + 10, good), "trust payload identity"},
      {"zlib inflating to more bytes than declared",
       frame_of(z, 1, zn, static_cast<std::uint32_t>(shorter.size()), sha256_digest(as_bytes(shorter))),
       "zlib trailing bytes"},
      {"zlib cut short", frame_of(z_cut, 1, z_cut.size(), n, good), "incomplete deflate stream"},
      {"zlib of garbage", frame_of(garbage, 1, garbage.size(), n, good), "corrupt deflate stream"},
      {"zlib with no data", frame_of({}, 1, 0, 0, sha256_digest({})), "incomplete deflate stream"},
  };
  for (const auto& c : cases) {
    auto r = unframe_trust_json(c.frame);
    ASSERT_FALSE(r.has_value()) << c.name;
    EXPECT_EQ(r.error().text(), c.text) << c.name;
  }
}

TEST(TrustFrame, EmptyHeaderOnlyFramePassesTheFrameChecks) {
  // The frame layer doesn't ask for JSON, so zero bytes with their true digest are accepted here;
  // refusing them is left to the payload reader. With encoding 1 the same emptiness is refused, as
  // even empty text needs a stream.
  auto r = unframe_trust_json(frame_of({}, 0, 0, 0, sha256_digest({})));
  ASSERT_TRUE(r.has_value());
  EXPECT_TRUE(r->empty());
}

TEST(TrustFrame, WriterBounds) {
  const std::string over(kTrustDecodedCapacity + 1, ' ');
  // Asked for compression, yet refused on the JSON's size: that limit is tested before anything is
  // deflated.
  EXPECT_EQ(frame_trust_json(over, true).error().text(), "trust decoded capacity");
  const std::string stored_over(kTrustStoredCapacity + 1, ' ');
  // One byte over 32 MiB is within the decoded limit, so the data limit is the one that answers.
  EXPECT_EQ(frame_trust_json(stored_over, false).error().text(), "trust encoded capacity");
  // The same text compresses well below the data bound.
  auto compressed = frame_trust_json(stored_over, true);
  ASSERT_TRUE(compressed.has_value());
  EXPECT_EQ(unframe_trust_json(*compressed)->size(), stored_over.size());
}

}  // namespace
}  // namespace kq::release::trust
