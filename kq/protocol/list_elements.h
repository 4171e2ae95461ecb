// Bounded lists of realm messages and the list elements that belong to no other record: the
// public plot, the page ownership of the book and document views, the document ground and raw
// words and bytes.
//
// The owning message reads a list's count and holds it against its own bound; collect_list
// then reads that many elements in wire order, and the first element that fails ends the list
// with its error. Order and uniqueness rules are the owner's, applied after the whole list.
#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <string_view>
#include <vector>

#include "kq/base/bytes.h"
#include "kq/base/decode.h"
#include "kq/base/error.h"
#include "kq/protocol/wire_cursor.h"

namespace kq::protocol {

// One byte: `flag` in bit 7, `state` (0 to 2) in bits 0 and 1. Accepted bytes: 0, 1, 2, 128,
// 129; anything else fails with "public plot".
struct PublicPlot {
  bool flag = false;
  std::uint8_t state = 0;
  friend bool operator==(const PublicPlot&, const PublicPlot&) = default;
};

// 27 bytes; the book and document views give its rules.
struct PageOwnership {
  std::uint32_t page = 0;
  std::uint64_t owner_unit = 0;
  std::uint64_t owner = 0;
  std::uint32_t stamp = 0;
  std::uint16_t text_bytes = 0;
  bool own = false;  // one byte, 0 or 1
  friend bool operator==(const PageOwnership&, const PageOwnership&) = default;
};

// 40 bytes: three u64 words then four u32 words.
struct DocumentGround {
  std::uint64_t ground1 = 0, ground2 = 0, ground3 = 0;
  std::uint32_t ground4 = 0, ground5 = 0, ground6 = 0, ground7 = 0;
  friend bool operator==(const DocumentGround&, const DocumentGround&) = default;
};

Result<PublicPlot> decode_public_plot(WireCursor& cursor);
void encode_public_plot(Bytes& out, const PublicPlot& plot);  // flag * 128 + state

// A bad `own` byte fails with "book page own" or "document page own".
Result<PageOwnership> decode_book_page_ownership(WireCursor& cursor);
Result<PageOwnership> decode_document_page_ownership(WireCursor& cursor);
void encode_page_ownership(Bytes& out, const PageOwnership& ownership);

Result<DocumentGround> decode_document_ground(WireCursor& cursor);
void encode_document_ground(Bytes& out, const DocumentGround& ground);

Result<std::uint64_t> decode_u64_element(WireCursor& cursor);
Result<std::uint8_t> decode_byte_element(WireCursor& cursor);

// `count` elements read with `decode` in wire order, or the first element's failure.
template <class Decoder>
auto collect_list(WireCursor& cursor, std::uint64_t count, Decoder decode)
    -> Result<std::vector<typename std::invoke_result_t<Decoder, WireCursor&>::value_type>> {
  std::vector<typename std::invoke_result_t<Decoder, WireCursor&>::value_type> elements;
  // Every element takes at least one byte, so the frame bounds what is reserved.
  elements.reserve(std::min<std::uint64_t>(count, cursor.frame.size()));
  for (std::uint64_t i = 0; i < count; ++i) elements.push_back(KQ_TRY(decode(cursor)));
  return elements;
}

// The count of a list as one byte, or `refusal` when the list is longer than `bound`: a count
// that wrapped would corrupt the frame.
Status encode_count_u8(Bytes& out, std::size_t count, std::size_t bound,
                       std::string_view refusal);
// The same with a u16 count.
Status encode_count_u16(Bytes& out, std::size_t count, std::size_t bound,
                        std::string_view refusal);

}  // namespace kq::protocol
