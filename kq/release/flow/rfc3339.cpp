/*
 * Reads a date-time text in one left-to-right pass with a cursor and returns the UTC instant. The
 * calendar date and the time of day are range-checked only once the whole text has matched. The
 * offset is then subtracted from the second of the day, which may push it outside that day. The
 * date becomes a day number, takes the shift of a day and is converted back, so carries across
 * months, years and leap days need no code of their own.
 */
#include "kq/release/flow/rfc3339.h"

#include <cstdint>

namespace kq::release::flow {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

bool is_leap(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(std::int64_t year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap(year) ? 29 : kDays[month - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back (the era arithmetic of the
// civil calendar, exact for every representable date).
std::int64_t days_from_civil(std::int64_t year, int month, int day) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // comes last. 2024-02-29 becomes year 2023, day_of_year 337 + 29 - 1 = 365.
  year -= month <= 2;
  // Division truncates toward zero, so a negative year is lowered first to get the floor. January
  // of year 0000 gives year -1, era -1 and year_of_era 399.
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t year_of_era = year - era * 400;
  const std::int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  // An era is 400 years, or 146097 days; 719468 is the day number of 1970-01-01 counted from
  // 0000-03-01.
  return era * 146097 + day_of_era - 719468;
}

tuf::UtcTime civil_from_days(std::int64_t days, std::uint32_t second_of_day,
                             std::uint32_t nanosecond) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t day_of_era = days - era * 146097;
  // Leap days are taken out before the division by 365. The last term matters on an era's final
  // day: 146096 - 100 + 4 - 1 = 145999 gives year 399, where 146000 would give 400.
  const std::int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  // Months from March, 0 to 11. Day 365 gives 11, then day 365 - 337 + 1 = 29, which is February
  // 29.
  const std::int64_t mp = (5 * day_of_year + 2) / 153;
  const int day = static_cast<int>(day_of_year - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const std::int64_t year = year_of_era + era * 400 + (month <= 2);
  return tuf::UtcTime{.year = static_cast<std::int32_t>(year),
                      .month = static_cast<std::uint8_t>(month),
                      .day = static_cast<std::uint8_t>(day),
                      .second_of_day = second_of_day,
                      .nanosecond = nanosecond};
}

// Reads the fixed-width fields left to right.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}

  std::optional<int> digits(std::size_t width) {
    // at_ never passes the size, so this subtraction cannot wrap.
    if (text_.size() - at_ < width) return std::nullopt;
    int value = 0;
    for (std::size_t i = 0; i < width; ++i) {
      const char c = text_[at_ + i];
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + (c - '0');
    }
    // Moves only after every digit has passed; a failed read leaves the position alone.
    at_ += width;
    return value;
  }
  bool take(char c) {
    if (at_ == text_.size() || text_[at_] != c) return false;
    ++at_;
    return true;
  }
  bool take_any(std::string_view set) {
    if (at_ == text_.size() || set.find(text_[at_]) == std::string_view::npos) return false;
    ++at_;
    return true;
  }
  char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
  bool at_end() const { return at_ == text_.size(); }

  // The digits of a fraction as nanoseconds, rounded up past the ninth; nothing without a digit.
  std::optional<std::uint32_t> fraction() {
    std::uint32_t nanos = 0;
    std::size_t count = 0;
    bool finer = false;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
      const auto digit = static_cast<std::uint32_t>(text_[at_] - '0');
      // Nine digits at most enter nanos, which keeps it within 32 bits however long the fraction
      // is. Later digits only tell whether to round up: ".0000000001" gives 1.
      if (count < 9) {
        nanos = nanos * 10 + digit;
      } else if (digit != 0) {
        finer = true;
      }
      ++count;
      ++at_;
    }
    if (count == 0) return std::nullopt;
    for (std::size_t i = count; i < 9; ++i) nanos *= 10;
    // May return 1000000000, one past the valid range; the caller carries it into the seconds.
    return nanos + (finer ? 1 : 0);
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

std::optional<tuf::UtcTime> parse_rfc3339(std::string_view text) {
  Cursor in(text);
  const auto year = in.digits(4);
  if (!year || !in.take('-')) return std::nullopt;
  const auto month = in.digits(2);
  if (!month || !in.take('-')) return std::nullopt;
  const auto day = in.digits(2);
  if (!day || !in.take_any("Tt ")) return std::nullopt;
  const auto hour = in.digits(2);
  if (!hour || !in.take(':')) return std::nullopt;
  const auto minute = in.digits(2);
  if (!minute || !in.take(':')) return std::nullopt;
  const auto second = in.digits(2);
  if (!second) return std::nullopt;
  std::uint32_t nanos = 0;
  if (in.take('.')) {
    const auto fraction = in.fraction();
    if (!fraction) return std::nullopt;
    nanos = *fraction;
  }
  std::int64_t offset_seconds = 0;
  if (!in.take_any("Zz")) {
    // Read before take_any moves past it; at the end of the text it is a null character, which
    // take_any refuses.
    const char sign = in.peek();
    if (!in.take_any("+-")) return std::nullopt;
    const auto offset_hour = in.digits(2);
    if (!offset_hour || !in.take(':')) return std::nullopt;
    const auto offset_minute = in.digits(2);
    if (!offset_minute || *offset_hour > 23 || *offset_minute > 59) return std::nullopt;
    offset_seconds = (*offset_hour * 3600 + *offset_minute * 60) * (sign == '-' ? -1 : 1);
  }
  if (!in.at_end()) return std::nullopt;
  // The month is tested first because days_in_month indexes its table with it.
  if (*month < 1 || *month > 12 || *day < 1 || *day > days_in_month(*year, *month)) {
    return std::nullopt;
  }
  if (*hour > 23 || *minute > 59 || *second > 60) return std::nullopt;

  // A rounded-up fraction may reach the next second.
  std::int64_t seconds = *hour * 3600 + *minute * 60 + *second - offset_seconds;
  if (nanos == 1'000'000'000) {
    nanos = 0;
    ++seconds;
  }
  // Seconds run from -86340 to 172741, so the shift is -1, 0 or 1. Negatives need their own case,
  // as division would give 0: 00:30 at +02:00 is 1800 - 7200 = -5400, which becomes 81000, or
  // 22:30 the day before.
  const std::int64_t day_shift = seconds < 0 ? -1 : seconds / kSecondsPerDay;  // |offset| < 1 day
  const std::int64_t days = days_from_civil(*year, *month, *day) + day_shift;
  seconds -= day_shift * kSecondsPerDay;
  // The offset can carry the year to -1 or 10000, outside the four digits of the text.
  return civil_from_days(days, static_cast<std::uint32_t>(seconds), nanos);
}

}  // namespace kq::release::flow
