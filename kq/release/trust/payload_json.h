// The compact JSON of the published trust payload, kept beside it so that the next publication,
// which appends records, encodes and hashes only the records it adds.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/base/sha256.h"
#include "kq/release/trust/trust_payload.h"

namespace kq::release::trust {

class PayloadJson {
 public:
  // `json`: the compact JSON of a payload, which ends with its records list's "]" and the
  // payload object's "}".
  explicit PayloadJson(std::string_view json);

  std::string text() const;
  Digest sha256() const;

  // The text that makes the JSON of `next` from that of `base` when `next` is `base` with
  // records appended (or `base` itself): each new record's JSON, after a comma unless it opens
  // the list. Nothing when `next` differs from `base` otherwise.
  static std::optional<std::string> appended_text(const Payload& base, const Payload& next);

  // The trust frame of this JSON with `added` (from appended_text) put into its records list;
  // only `added` is hashed.
  Result<Bytes> frame_with(std::string_view added, bool compress) const;
  // Puts `added` into the records list for good.
  void append(std::string_view added);

 private:
  std::string open_;  // the JSON without its closing "]}"
  Sha256 open_hash_;  // over open_
};

}  // namespace kq::release::trust
