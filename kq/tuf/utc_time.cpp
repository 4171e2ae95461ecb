/*
 * Reads the fixed 20-character expiry form into a UtcTime by checking its shape first, then the
 * range of the numbers, and the month's length last.
 */
#include "kq/tuf/utc_time.h"

#include <string>

namespace kq::tuf {
namespace {

bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must already be 1 to 12, as it indexes the table; 1900-02 gives 28 and 2000-02 gives
  // 29.
  return month == 2 && is_leap(year) ? 29 : kDays[month - 1];
}

// The decimal value of text[at, at + width), or -1 if any of it is not a digit.
int digits(std::string_view text, std::size_t at, std::size_t width) {
  int value = 0;
  for (std::size_t i = at; i < at + width; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

}  // namespace

Result<UtcTime> parse_expires(std::string_view text) {
  // YYYY-MM-DDTHH:MM:SSZ
  auto invalid = [&] {
    return fail(ErrorKind::invalid_metadata, "invalid expires: " + std::string(text.substr(0, 64)));
  };
  // The length is tested first: the fixed positions read after it, here and through digits, exist
  // only in a text of 20 characters.
  if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
      text[13] != ':' || text[16] != ':' || text[19] != 'Z')
    return invalid();
  int year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
  int hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
  // A -1 from digits fails these lower bounds, so year 0 passes but "+030" does not.
  if (year < 0 || month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 ||
      minute > 59 || second < 0 || second > 59)
    return invalid();
  if (day > days_in_month(year, month)) return invalid();
  return UtcTime{.year = year,
                 .month = static_cast<std::uint8_t>(month),
                 .day = static_cast<std::uint8_t>(day),
                 .second_of_day = static_cast<std::uint32_t>(hour * 3600 + minute * 60 + second),
                 .nanosecond = 0};
}

}  // namespace kq::tuf
