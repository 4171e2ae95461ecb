// The fitted weapon art check: a candidate may only re-pin files; every other value of every fit
// must equal the compiled invariant contract's fit of the same name.
#pragma once

#include <string_view>
#include <vector>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/content/chain/file_pin.h"
#include "kq/content/fitted/greatsword_art.h"
#include "kq/json/value.h"

namespace kq::content::fitted {

inline constexpr std::string_view kArtSchema = "velquor.v4.greatsword-art/1";
inline constexpr std::size_t kArtBound = 65536;

// The pin every file of the contract's fits holds: path "invariant", 64 zeros, 0 bytes.
FilePin invariant_pin();

// The compiled contract, read on first use and then shared read-only. A text that does not read
// is an error like any other, handed to every caller.
Result<const greatsword_art::Contract*> fitted_invariant_contract();
// Reads a contract text as the compiled one is read.
Result<greatsword_art::Contract> load_fitted_contract(std::string_view text);

// The art's pins that the era step reserves: per fit in name order, each bank in bank-name
// order, then the layer's bank. `sword_world` is not walked.
std::vector<const FilePin*> fitted_art_pins(const greatsword_art::Art& art);

// The fit with every file pin replaced by the invariant pin, as a value.
json::Value project_fit(const greatsword_art::Fit& fit);

// The candidate as read, with `art_digest` the SHA-256 of `bytes`. Against the compiled contract
// (loaded once the candidate's schema and fit names have been tested), or against `contract`.
Result<greatsword_art::Art> check_fitted_art(ByteView bytes);
// A null `contract` is the compiled one.
Result<greatsword_art::Art> check_fitted_art(ByteView bytes, const greatsword_art::Contract* contract);

}  // namespace kq::content::fitted
