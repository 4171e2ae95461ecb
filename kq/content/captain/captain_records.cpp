#include "kq/content/captain/captain_records.h"

#include "kq/content/art/art_value.h"

namespace kq::content::captain {

// A value's compact text keeps an object's members in the value's (key) order, so the record
// reader meets them in that order and reports the fault under the smallest key first.
Result<Era> read_captain_era_value(const json::Value& value) { return art::from_value<Era>(value); }

Result<Route> read_captain_route_value(const json::Value& value) {
  return art::from_value<Route>(value);
}

}  // namespace kq::content::captain
