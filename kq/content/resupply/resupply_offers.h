// The public offers of the resupply era: the workday's single offer carried over with its price
// converted to copper, and the provisioner's two offers beside it.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "kq/base/error.h"
#include "kq/content/chain/embedded_documents.h"
#include "kq/content/workday/workday_offer.h"

namespace kq::content::resupply {

inline constexpr std::string_view kResupplyOffersSchema = "velquor.v4.workday-offers/2";

// `resupply` is the era's offers document, `workday` the predecessor workday part's.
Status check_resupply_offers(const workday::Offers& resupply, const workday::Offers& workday);
Status check_resupply_offers(const workday::Offers& resupply, const workday::Offers& workday,
                             EmbeddedDocuments& documents);

// True when one of the labels is absent, empty, longer than 128 bytes or holds a byte outside
// 0x20 to 0x7E.
bool has_bad_label(std::span<const std::optional<std::string>* const> labels);

}  // namespace kq::content::resupply
