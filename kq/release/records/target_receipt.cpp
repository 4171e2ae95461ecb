/*
 * Passes receipts to the shared JSON codec, which works from the field list in the header.
 */
#include "kq/release/records/target_receipt.h"

namespace kq::release {

void serialize_target_receipt(std::string& out, const TargetReceipt& receipt) {
  json::append(out, receipt);
}

bool deserialize_target_receipt(json::Reader& reader, TargetReceipt& out) {
  return json::Codec<TargetReceipt>::read(reader, out);
}

}  // namespace kq::release
