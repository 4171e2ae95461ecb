// The realm calendar: the length of the game day, the realm epoch and the ticks at which the day
// phases begin. One small document compiled into the program, loaded once per process.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "kq/base/error.h"
#include "kq/json/codec.h"

namespace kq::content {

enum class DayPhase : std::uint8_t { night, dawn, day, dusk };

namespace calendar {
struct Start {
  DayPhase phase = DayPhase::night;
  std::uint64_t starts_at_tick = 0;
};
struct File {
  std::string schema;
  std::uint64_t day_ticks = 0;
  std::uint64_t epoch = 0;
  std::vector<Start> phases;
};
}  // namespace calendar

inline constexpr std::uint64_t kDayTicks = 518400;

struct RealmCalendar {
  std::uint64_t day_ticks = kDayTicks;
  std::uint64_t epoch = 0;
  // Where night (midnight), dawn, day, dusk and night begin.
  std::array<std::uint64_t, 5> starts{};
  friend bool operator==(const RealmCalendar&, const RealmCalendar&) = default;
};

// Parses and validates a calendar document.
Result<RealmCalendar> load_calendar(std::string_view text);
// The numeric rules: a day of 518400 ticks, the epoch below it, phases strictly increasing from
// midnight below the day.
Result<RealmCalendar> check_realm_calendar(std::uint64_t day_ticks, std::uint64_t epoch,
                                           const std::array<std::uint64_t, 5>& starts);

// The compiled-in document's text.
std::string_view compiled_calendar_text();

}  // namespace kq::content

template <>
struct kq::json::Enum<kq::content::DayPhase> {
  static constexpr std::array<std::string_view, 4> names = {"night", "dawn", "day", "dusk"};
};

template <>
struct kq::json::Fields<kq::content::calendar::Start> {
  using T = kq::content::calendar::Start;
  static constexpr std::string_view name = "Start";
  static constexpr auto list =
      FieldList{field("phase", &T::phase), field("starts_at_tick", &T::starts_at_tick)};
};

template <>
struct kq::json::Fields<kq::content::calendar::File> {
  using T = kq::content::calendar::File;
  static constexpr std::string_view name = "File";
  static constexpr auto list = FieldList{field("schema", &T::schema), field("day_ticks", &T::day_ticks),
                                          field("epoch", &T::epoch), field("phases", &T::phases)};
};
