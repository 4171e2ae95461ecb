// The durable receipt of a release target that the trust store authorized.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "kq/base/error.h"
#include "kq/json/codec.h"

namespace kq::release {

struct TargetReceipt {
  std::string schema;
  std::string bootstrap_sha256;
  std::uint32_t record_count = 0;
  std::string prefix_sha256;
  std::uint64_t authorization_at_ms = 0;
  std::string target;
  std::uint64_t bytes = 0;
  std::string sha256;
  friend bool operator==(const TargetReceipt&, const TargetReceipt&) = default;
};

// Appends the canonical text.
void serialize_target_receipt(std::string& out, const TargetReceipt& receipt);
// Reads one value at the reader's position.
bool deserialize_target_receipt(json::Reader& reader, TargetReceipt& out);

}  // namespace kq::release

namespace kq::json {

template <>
struct Fields<release::TargetReceipt> {
  using T = release::TargetReceipt;
  static constexpr std::string_view name = "TargetReceipt";
  static constexpr auto list = FieldList{
      field("schema", &T::schema),
      field("bootstrap_sha256", &T::bootstrap_sha256),
      field("record_count", &T::record_count),
      field("prefix_sha256", &T::prefix_sha256),
      field("authorization_at_ms", &T::authorization_at_ms),
      field("target", &T::target),
      field("bytes", &T::bytes),
      field("sha256", &T::sha256)};
};

}  // namespace kq::json
