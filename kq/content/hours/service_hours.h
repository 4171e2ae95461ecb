// The service hours: which staff keep which counters and duties, at which station and place, in
// which phases of the day, and what each counter sells. One document compiled into the program,
// checked against the roster and the realm calendar.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "kq/base/error.h"
#include "kq/content/calendar/realm_calendar.h"
#include "kq/json/codec.h"

namespace kq::content {

class EmbeddedDocuments;

namespace hours {
struct Source {
  std::string repository;
  std::string commit;
  std::string path;
  std::string sha256;
  std::uint64_t bytes = 0;
};
struct Sold {
  std::uint16_t offer = 0;
  std::string service;
};
struct Window {
  std::vector<DayPhase> phases;
  std::uint64_t from_tick = 0;
  std::uint64_t to_tick = 0;
  bool wraps = false;
  friend bool operator==(const Window&, const Window&) = default;
};
struct Counter {
  std::string id;
  std::string label;
  std::uint64_t staff = 0;
  std::string station;
  std::string place;
  std::vector<DayPhase> open;
  std::vector<Sold> offers;
  std::vector<Window> windows;
};
struct Duty {
  std::string id;
  std::string label;
  std::uint64_t staff = 0;
  std::string station;
  std::string place;
  std::vector<DayPhase> open;
  Source source;
};
struct Hours {
  std::string schema;
  Source source;
  std::vector<std::string> self_service;
  std::vector<Counter> counters;
  std::vector<Duty> duties;
};
}  // namespace hours

using hours::Hours;

inline constexpr std::size_t kServiceHoursBound = 16384;

// Reads and checks a service-hours document; the roster and the calendar come from `documents`.
Result<Hours> check_service_hours(std::string_view text, EmbeddedDocuments& documents);

// The windows the realm calendar gives a counter open in `open`, in slot order.
std::vector<hours::Window> calendar_windows(const RealmCalendar& calendar, const std::vector<DayPhase>& open);

// The distinct offer numbers a counter sells.
std::set<std::uint16_t> collect_hours_refs(const hours::Counter& counter);

// The compiled-in document's text.
std::string_view compiled_service_hours_text();

}  // namespace kq::content

namespace kq::json {
template <>
struct Fields<content::hours::Source> {
  using T = content::hours::Source;
  static constexpr std::string_view name = "Source";
  static constexpr auto list = FieldList{field("repository", &T::repository), field("commit", &T::commit),
                                          field("path", &T::path), field("sha256", &T::sha256),
                                          field("bytes", &T::bytes)};
};
template <>
struct Fields<content::hours::Sold> {
  using T = content::hours::Sold;
  static constexpr std::string_view name = "Sold";
  static constexpr auto list = FieldList{field("offer", &T::offer), field("service", &T::service)};
};
template <>
struct Fields<content::hours::Window> {
  using T = content::hours::Window;
  static constexpr std::string_view name = "Window";
  static constexpr auto list = FieldList{field("phases", &T::phases), field("from_tick", &T::from_tick),
                                          field("to_tick", &T::to_tick), field("wraps", &T::wraps)};
};
template <>
struct Fields<content::hours::Counter> {
  using T = content::hours::Counter;
  static constexpr std::string_view name = "Counter";
  static constexpr auto list =
      FieldList{field("id", &T::id),           field("label", &T::label), field("staff", &T::staff),
                 field("station", &T::station), field("place", &T::place), field("open", &T::open),
                 field("offers", &T::offers),   field("windows", &T::windows)};
};
template <>
struct Fields<content::hours::Duty> {
  using T = content::hours::Duty;
  static constexpr std::string_view name = "Duty";
  static constexpr auto list =
      FieldList{field("id", &T::id),           field("label", &T::label), field("staff", &T::staff),
                 field("station", &T::station), field("place", &T::place), field("open", &T::open),
                 field("source", &T::source)};
};
template <>
struct Fields<content::hours::Hours> {
  using T = content::hours::Hours;
  static constexpr std::string_view name = "Hours";
  static constexpr auto list =
      FieldList{field("schema", &T::schema), field("source", &T::source), field("self_service", &T::self_service),
                 field("counters", &T::counters), field("duties", &T::duties)};
};
}  // namespace kq::json
