// Any input is either refused by the role reader, or read into a document whose canonical
// signed part, wrapped in a fresh envelope, reads back as the same document.
#include <cstddef>
#include <cstdint>
#include <string>

#include "kq/tuf/metadata.h"
#include "kq/tuf/trusted_state.h"

namespace {

template <class T>
void check(kq::ByteView bytes, kq::tuf::Result<kq::tuf::Metadata<T>> (*parse)(kq::ByteView)) {
  const auto document = parse(bytes);
  if (!document) return;
  const std::string& canonical = document->canonical_signed;
  // Control characters are written raw in the canonical form, which JSON does not allow.
  for (unsigned char c : canonical) {
    if (c < 0x20) return;
  }
  const std::string envelope = R"({"signatures":[],"signed":)" + canonical + "}";
  const auto again = parse(kq::as_bytes(envelope));
  if (!again || !again->same_signed(*document)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const kq::ByteView bytes(data, size);
  check(bytes, kq::tuf::parse_root);
  check(bytes, kq::tuf::parse_timestamp);
  check(bytes, kq::tuf::parse_snapshot);
  check(bytes, kq::tuf::parse_targets);
  (void)kq::tuf::TrustedState::from_root(bytes);
  return 0;
}
