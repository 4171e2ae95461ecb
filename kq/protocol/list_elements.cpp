/*
 * Converts single list elements between bytes and structs, and writes list counts with a limit.
 * The element decoders share one signature, a cursor in and a Result out, so that they can be
 * handed to collect_list. The count writers refuse before they touch the output.
 */
#include "kq/protocol/list_elements.h"

namespace kq::protocol {
namespace {

// Book and document lists share this layout, and the caller supplies the error text so that a
// failure names the right list.
Result<PageOwnership> decode_page_ownership(WireCursor& cursor, std::string_view bad_own) {
  PageOwnership ownership;
  ownership.page = KQ_TRY(read_wire_u32(cursor));
  ownership.owner_unit = KQ_TRY(read_wire_u64(cursor));
  ownership.owner = KQ_TRY(read_wire_u64(cursor));
  ownership.stamp = KQ_TRY(read_wire_u32(cursor));
  ownership.text_bytes = KQ_TRY(read_wire_u16(cursor));
  const std::uint8_t own = KQ_TRY(read_wire_u8(cursor));
  // Taking any nonzero byte as true would accept frames that encode back to different bytes.
  if (own > 1) return decode_failure(bad_own);
  ownership.own = own == 1;
  return ownership;
}

}  // namespace

Result<PublicPlot> decode_public_plot(WireCursor& cursor) {
  const std::uint8_t byte = KQ_TRY(read_wire_u8(cursor));
  // The mask 0x7C demands that bits 2 to 6 are clear, and the second test refuses state 3. That
  // leaves 0, 1, 2, 128, 129 and 130, so 130, the flag with state 2, needs its own test.
  if ((byte & 0x7C) != 0 || (byte & 0x03) == 0x03 || byte == 130)
    return decode_failure("public plot");
  return PublicPlot{(byte & 0x80) != 0, static_cast<std::uint8_t>(byte & 0x03)};
}

void encode_public_plot(Bytes& out, const PublicPlot& plot) {
  // No check is made here: state must be 0 to 2, and 2 just without the flag, or the decoder will
  // refuse the byte.
  out.push_back(static_cast<std::uint8_t>((plot.flag ? 128 : 0) + plot.state));
}

Result<PageOwnership> decode_book_page_ownership(WireCursor& cursor) {
  return decode_page_ownership(cursor, "book page own");
}

Result<PageOwnership> decode_document_page_ownership(WireCursor& cursor) {
  return decode_page_ownership(cursor, "document page own");
}

// The widths add up to 4 + 8 + 8 + 4 + 2 + 1 = 27 bytes.
void encode_page_ownership(Bytes& out, const PageOwnership& ownership) {
  write_wire_u32(out, ownership.page);
  write_wire_u64(out, ownership.owner_unit);
  write_wire_u64(out, ownership.owner);
  write_wire_u32(out, ownership.stamp);
  write_wire_u16(out, ownership.text_bytes);
  out.push_back(ownership.own ? 1 : 0);
}

// No value is refused; decoding fails only when a read does.
Result<DocumentGround> decode_document_ground(WireCursor& cursor) {
  DocumentGround ground;
  ground.ground1 = KQ_TRY(read_wire_u64(cursor));
  ground.ground2 = KQ_TRY(read_wire_u64(cursor));
  ground.ground3 = KQ_TRY(read_wire_u64(cursor));
  ground.ground4 = KQ_TRY(read_wire_u32(cursor));
  ground.ground5 = KQ_TRY(read_wire_u32(cursor));
  ground.ground6 = KQ_TRY(read_wire_u32(cursor));
  ground.ground7 = KQ_TRY(read_wire_u32(cursor));
  return ground;
}

void encode_document_ground(Bytes& out, const DocumentGround& ground) {
  write_wire_u64(out, ground.ground1);
  write_wire_u64(out, ground.ground2);
  write_wire_u64(out, ground.ground3);
  write_wire_u32(out, ground.ground4);
  write_wire_u32(out, ground.ground5);
  write_wire_u32(out, ground.ground6);
  write_wire_u32(out, ground.ground7);
}

Result<std::uint64_t> decode_u64_element(WireCursor& cursor) { return read_wire_u64(cursor); }
Result<std::uint8_t> decode_byte_element(WireCursor& cursor) { return read_wire_u8(cursor); }

Status encode_count_u8(Bytes& out, std::size_t count, std::size_t bound,
                       std::string_view refusal) {
  // The second test guards the cast when the bound is larger than a byte: a count of 256 would
  // become 0, and a reader would take the elements for the next field.
  if (count > bound || count > 0xFF) return decode_failure(refusal);
  out.push_back(static_cast<std::uint8_t>(count));
  return ok();
}

Status encode_count_u16(Bytes& out, std::size_t count, std::size_t bound,
                        std::string_view refusal) {
  // Likewise 65536 would wrap to 0 as a u16.
  if (count > bound || count > 0xFFFF) return decode_failure(refusal);
  write_wire_u16(out, static_cast<std::uint16_t>(count));
  return ok();
}

}  // namespace kq::protocol
