// The digests the expedition era is admitted by: of its own document and of each file it pins,
// and of the producer its definitions name. Each is 64 lower-case hexadecimal characters,
// compared as text. The program's are those of the reference content; tests pass their own.
#pragma once

#include <string_view>

namespace kq::content::expedition {

struct Pins {
  std::string_view era;  // the SHA-256 of the era document's own bytes
  std::string_view predecessor;
  std::string_view presentation;
  std::string_view definitions;
  std::string_view appearance;
  std::string_view dialogue;
  std::string_view source_contract;
  std::string_view selection;
  std::string_view producer;  // the definitions' `producer_sha256`
};

Pins compiled_expedition_pins();

}  // namespace kq::content::expedition
