// The workday offers check: the one offer of the workday's trader, a staff member of the roster
// who hands out 10 of good E + 1 (the arrow) for 1 of good E (the coin), where E is the number of
// equipment items retained by the chain.
#pragma once

#include <cstdint>

#include "kq/base/error.h"
#include "kq/content/workday/workday_offer.h"

namespace kq::content::workday {

inline constexpr std::string_view kOffersSchema = "velquor.v4.workday-offers/1";

Result<Offers> read_workday_offers(std::string_view bytes);

// "workday offer schema/count" or "unsupported workday offer"; a roster that failed to load is
// passed on.
Status check_workday_offers(const Offers& offers, std::uint64_t equipment_items);

}  // namespace kq::content::workday
