// The closure's cross-check of the service hours against an admitted content set: the staff who
// provide offers keep counters selling exactly those offers, routines serve where and when their
// actors keep counters, and the expedition's actor keeps none.
#pragma once

#include <cstdint>
#include <span>

#include "kq/base/error.h"
#include "kq/content/chain/content_set.h"
#include "kq/content/hours/service_hours.h"
#include "kq/content/hours/service_inputs.h"

namespace kq::content {

Status check_hours_routines(const ContentSet& set, EmbeddedDocuments& documents);

Status check_hours_staff_posts(const Hours& hours, std::span<const workday::Offer> sold);
Status check_hours_routine_station(const Hours& hours, const hours::Routine& routine);
Status check_hours_duty_staff(const Hours& hours, std::uint64_t unit);

}  // namespace kq::content
