// The provisioner's private trading terms: the coin conversion, her two offers, the opening
// stock, the two foods she keeps and the timing of eating, reserves and movement. They must be
// exactly the authored terms, and their foods exactly what the goods registry defines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kq/base/error.h"
#include "kq/content/chain/embedded_documents.h"
#include "kq/content/resupply/resupply_records.h"
#include "kq/content/roster/roster.h"

namespace kq::content::resupply {

inline constexpr std::size_t kTermsBound = 8192;
// The largest shelf life in seconds whose product with 60 fits in 64 unsigned bits.
inline constexpr std::uint64_t kLargestShelfSeconds = 307445734561825860;

// The SHA-256 text of the source contract the terms were authored from (build-computed).
std::string_view compiled_source_contract_pin();

// Reads and checks a terms document: more than 8192 bytes, "resupply terms reservation".
Result<Terms> reserve_resupply_terms(std::string_view bytes);
Result<Terms> reserve_resupply_terms(std::string_view bytes, EmbeddedDocuments& documents);

Status check_resupply_terms(const Terms& terms);
Status check_resupply_terms(const Terms& terms, EmbeddedDocuments& documents);
// The same against a given goods registry (the roster still comes from `documents`).
Status check_resupply_terms(const Terms& terms, const GoodsRegistry& registry,
                            EmbeddedDocuments& documents);

// The compact forms: every key in declaration order, an absent label written as null.
std::string serialize_provisioning_terms(const Terms& terms);
std::string encode_provisioning_foods(const Food& food);
std::string encode_provisioning_offer(const workday::Offer& offer);

// The food the goods registry defines for a definition number, when it defines one.
std::optional<Food> food_of_definition(const GoodsRegistry& registry, std::uint64_t definition);

// The first roster row of `unit` when it is a staff row with a routine; none otherwise.
Result<std::optional<roster::Row>> find_staff_row(std::uint64_t unit);
Result<std::optional<roster::Row>> find_staff_row(std::uint64_t unit, EmbeddedDocuments& documents);

}  // namespace kq::content::resupply
