// The trust log: the JSON payload of the trust state file, a list of clock readings and
// accepted metadata documents.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "kq/base/error.h"
#include "kq/json/codec.h"

namespace kq::release::trust_log {

// A clock reading, milliseconds since the epoch.
struct Clock {
  std::uint64_t at_ms = 0;
  friend bool operator==(const Clock&, const Clock&) = default;
};

// One accepted metadata document; `bytes` is the document as base64 text.
struct Metadata {
  std::uint64_t at_ms = 0;
  std::string role;
  std::uint32_t version = 0;
  std::string bytes;
  friend bool operator==(const Metadata&, const Metadata&) = default;
};

// Written as one object whose first member is "kind": "clock" or "metadata".
using Record = std::variant<Clock, Metadata>;

struct Payload {
  std::string schema;
  std::string bootstrap_sha256;
  std::vector<Record> records;
  friend bool operator==(const Payload&, const Payload&) = default;
};

// Append the canonical text.
void serialize_trust_payload(std::string& out, const Payload& payload);
void serialize_trust_record(std::string& out, const Record& record);

// Read one value at the reader's position.
bool deserialize_trust_payload(json::Reader& reader, Payload& out);
bool deserialize_trust_record(json::Reader& reader, Record& out);

// A whole payload document: at most 127 levels, only whitespace after it.
Result<Payload> parse_trust_payload(std::string_view text);

}  // namespace kq::release::trust_log

namespace kq::json {

template <>
struct Fields<release::trust_log::Clock> {
  using T = release::trust_log::Clock;
  static constexpr std::string_view word = "struct variant Record::Clock";
  static constexpr auto list = FieldList{field("at_ms", &T::at_ms)};
};

template <>
struct Fields<release::trust_log::Metadata> {
  using T = release::trust_log::Metadata;
  static constexpr std::string_view word = "struct variant Record::Metadata";
  static constexpr auto list = FieldList{field("at_ms", &T::at_ms), field("role", &T::role),
                                          field("version", &T::version),
                                          field("bytes", &T::bytes)};
};

template <>
struct Tagged<release::trust_log::Record> {
  static constexpr std::string_view name = "Record";
  static constexpr std::string_view tag = "kind";
  static constexpr std::array<std::string_view, 2> variants = {"clock", "metadata"};
};

template <>
struct Fields<release::trust_log::Payload> {
  using T = release::trust_log::Payload;
  static constexpr std::string_view name = "Payload";
  static constexpr auto list = FieldList{field("schema", &T::schema),
                                          field("bootstrap_sha256", &T::bootstrap_sha256),
                                          field("records", &T::records)};
};

}  // namespace kq::json
