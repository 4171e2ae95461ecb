// What the fitted weapon checks compare against: the stable base every fitted era stands on and
// the invariant contract. The program's are compiled in, made from the reference content; tests
// pass others through the same record.
#pragma once

#include <cstdint>
#include <string_view>

#include "kq/content/fitted/greatsword_art.h"

namespace kq::content::fitted {

struct Context {
  // The stable base document: its SHA-256 as 64 lower-case hexadecimal characters and its length.
  std::string_view stable_base_sha256;
  std::uint64_t stable_base_bytes = 0;
  // The invariant contract; nullptr for the compiled one, loaded on first need.
  const greatsword_art::Contract* contract = nullptr;
};

// The program's: the reference stable base and the compiled contract.
const Context& program_context();

}  // namespace kq::content::fitted
