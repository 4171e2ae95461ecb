// The workday definitions document: one trader's working day, read only when the chain is walked
// with its private-payload flag set. Version 1 describes exactly the outfitter of the roster who
// sells arrows for coin; its compact encoding is the form compared elsewhere.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "kq/base/error.h"
#include "kq/content/workday/workday_offer.h"
#include "kq/content/workday_era/workday_definition_records.h"
#include "kq/content/workday_era/workday_doors.h"

namespace kq::content::workday {

inline constexpr std::string_view kDefinitionsSchema = "velquor.v4.workday-definitions/1";
inline constexpr std::size_t kDefinitionsEncodingBound = 8192;

struct Definitions {
  std::string schema;
  Actor actor;
  std::uint64_t calendar_offset = 0;
  std::vector<Phase> phases;
  std::vector<Station> stations;
  std::vector<Route> routes;
  std::vector<Commodity> commodities;
  std::vector<Seed> seeds;
  Offer offer;
  std::uint16_t service_station = 0;
  Approach customer_approach;
  std::vector<ServiceSite> service_sites;  // absent means empty
};

Result<Definitions> read_workday_definitions(std::string_view bytes);

// Compact, keys in declaration order, `service_sites` left out when empty.
std::string encode_workday_definitions_json(const Definitions& definitions);

// Checks version 1 against the physical domain, the era's checked doors and offers and the
// equipment item count E; gives the encoding. A call whose offers document does not hold exactly
// one offer is refused with "workday fixture/offer agreement".
Result<std::string> check_workday_definitions(const Definitions& definitions,
                                              const Physical& physical, const Doors& doors,
                                              const Offers& offers, std::uint64_t equipment_items);

}  // namespace kq::content::workday

template <>
struct kq::json::Fields<kq::content::workday::Definitions> {
  using T = kq::content::workday::Definitions;
  static constexpr std::string_view name = "Definitions";
  // The array form may leave off `service_sites`.
  static constexpr std::size_t min_elements = 11;
  static constexpr auto list = FieldList{
      field("schema", &T::schema),
      field("actor", &T::actor),
      field("calendar_offset", &T::calendar_offset),
      field("phases", &T::phases),
      field("stations", &T::stations),
      field("routes", &T::routes),
      field("commodities", &T::commodities),
      field("seeds", &T::seeds),
      field("offer", &T::offer),
      field("service_station", &T::service_station),
      field("customer_approach", &T::customer_approach),
      field("service_sites", &T::service_sites).may_be_absent().omit_when_empty()};
};
