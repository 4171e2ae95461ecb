/*
 * Compares the service hours with the offers, routines and expedition actor of a content set's
 * workday. `check_hours_routines` loads the documents, gathers the offers that count and hands
 * them, then each routine, then the actor to the narrower checks. The first mismatch ends the run
 * and comes back as the failed status.
 */
#include "kq/content/hours/hours_routines.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "kq/content/chain/embedded_documents.h"

namespace kq::content {

namespace {

using StationPhases = std::map<std::string, std::set<std::uint8_t>>;

}  // namespace

Status check_hours_staff_posts(const Hours& hours, std::span<const workday::Offer> sold) {
  std::map<std::uint64_t, std::set<std::uint16_t>> provided;
  for (const workday::Offer& offer : sold) provided[offer.provider].insert(offer.id);
  for (const auto& [staff, offers] : provided) {
    const std::string unit = std::to_string(staff);
    bool kept = false;
    for (const hours::Counter& counter : hours.counters) {
      if (counter.staff != staff) continue;
      kept = true;
      // Each counter must sell the staff's whole set, not a share of it: if staff 7 provides
      // offers 2, 3 and 5, both of its counters must list all three. Being sets, the two sides
      // ignore order and repeats.
      if (collect_hours_refs(counter) != offers) {
        return fail("hours counter " + counter.id + ": offers are not staff " + unit + "'s");
      }
    }
    if (!kept) return fail("hours: the offers of staff " + unit + " have no counter");
  }
  return ok();
}

Status check_hours_routine_station(const Hours& hours, const hours::Routine& routine) {
  StationPhases serves;
  for (std::uint8_t phase = 0; phase <= 3; ++phase) {
    std::uint16_t station = 0;
    // Service sites, when given, replace `service_station` entirely, and a phase without a site is
    // not served. With no sites the routine serves in phase 2 alone.
    if (!routine.service_sites.empty()) {
      const auto site = std::ranges::find(routine.service_sites, phase, &hours::ServiceSite::phase);
      if (site == routine.service_sites.end()) continue;
      station = site->station;
    } else if (phase == 2) {
      station = routine.service_station;
    } else {
      continue;
    }
    const auto found = std::ranges::find(routine.stations, station, &hours::RoutineStation::id);
    if (found == routine.stations.end()) return fail("hours: routine service station");
    // Counters name their stations by text, so the routine's station number is turned into its
    // semantic id before the comparison.
    serves[found->semantic_id].insert(phase);
  }
  StationPhases keeps;
  for (const hours::Counter& counter : hours.counters) {
    if (counter.staff != routine.actor) continue;
    for (DayPhase phase : counter.open) keeps[counter.station].insert(static_cast<std::uint8_t>(phase));
  }
  // Equality works both ways: a served phase without a counter fails, and so does an open counter
  // without service. Serving `work_market` in phases 1 and 2 does not match a counter open there
  // only in phase 2.
  if (serves != keeps) {
    return fail("hours: staff " + std::to_string(routine.actor) +
                "'s counters are not where and when its routine serves");
  }
  return ok();
}

// One counter in any phase is enough to refuse the unit; the duties list is not consulted.
Status check_hours_duty_staff(const Hours& hours, std::uint64_t unit) {
  for (const hours::Counter& counter : hours.counters) {
    if (counter.staff == unit) {
      return fail("hours counter " + counter.id + ": staff " + std::to_string(unit) + " keeps a duty, not a counter");
    }
  }
  return ok();
}

Status check_hours_routines(const ContentSet& set, EmbeddedDocuments& documents) {
  // Returning before any document is loaded means a set without a workday does not depend on the
  // hours text being readable.
  if (!set.workday) return ok();
  const Hours* hours = KQ_TRY(documents.service_hours());
  const Outfitter* outfitter = KQ_TRY(documents.outfitter());
  const hours::ServiceInputs& inputs = set.workday->service;
  KQ_TRY(check_outfitter_offers(*outfitter, inputs.era_offers));

  // The era's offers, then the outfitter's offers of the providers that sell an era offer.
  std::vector<workday::Offer> sold = inputs.era_offers;
  const auto sells_era_offer = [&](const workday::Offer& offer) {
    return std::ranges::any_of(inputs.era_offers, [&](const workday::Offer& e) { return e.provider == offer.provider; });
  };
  const auto add = [&](const std::vector<workday::Offer>& offers) {
    for (const workday::Offer& offer : offers) {
      // Without this filter, a provider with only outfitter offers would be held to an incomplete
      // set. If staff 7 has no era offer, its outfitter offer 5 alone would never equal a counter
      // selling 2, 3 and 5.
      if (sells_era_offer(offer)) sold.push_back(offer);
    }
  };
  for (const auto& a : outfitter->activations) add(a.offers);
  for (const auto& s : outfitter->stock_activations) add(s.offers);
  KQ_TRY(check_hours_staff_posts(*hours, sold));
  for (const hours::Routine& routine : inputs.routines) KQ_TRY(check_hours_routine_station(*hours, routine));
  if (inputs.expedition_actor) KQ_TRY(check_hours_duty_staff(*hours, *inputs.expedition_actor));
  return ok();
}

}  // namespace kq::content
