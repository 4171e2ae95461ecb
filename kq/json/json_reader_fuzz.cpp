// Feeds arbitrary bytes to the value reader and to typed records. Besides not crashing, every
// accepted document must write back to text that reads again to the same value and the same
// text.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kq/json/codec.h"
#include "kq/json/value.h"

namespace {

// The underscore is there because auto is a keyword; the names in the Enum specialization follow
// the order of these enumerators.
enum class Mode : std::uint8_t { off, on, auto_ };

struct Tick {
  std::uint64_t at = 0;
};
struct Note {
  std::uint32_t n = 0;
  std::string text;
};
using Event = std::variant<Tick, Note>;

// Mixes many kinds of member in one record, so a single input can exercise optional, narrow
// integer, array, enum, tagged variant, map and free-form value together.
struct Doc {
  std::string name;
  std::optional<std::uint16_t> small;
  std::int64_t signed_value = 0;
  double number = 0;
  std::array<float, 2> pair{};
  Mode mode = Mode::off;
  std::vector<Event> events;
  std::map<std::string, bool> flags;
  kq::json::Value any;
};

}  // namespace

template <>
struct kq::json::Enum<Mode> {
  static constexpr std::array<std::string_view, 3> names = {"off", "on", "auto"};
};
template <>
struct kq::json::Fields<Tick> {
  static constexpr std::string_view word = "struct variant Event::Tick";
  static constexpr auto list = std::tuple{field("at", &Tick::at)};
};
template <>
struct kq::json::Fields<Note> {
  static constexpr std::string_view word = "struct variant Event::Note";
  static constexpr auto list = std::tuple{field("n", &Note::n), field("text", &Note::text)};
};
template <>
struct kq::json::Tagged<Event> {
  static constexpr std::string_view name = "Event";
  static constexpr std::string_view tag = "kind";
  // The names are in the order of the alternatives of Event: Tick, then Note.
  static constexpr std::array<std::string_view, 2> variants = {"tick", "note"};
};
template <>
struct kq::json::Fields<Doc> {
  static constexpr std::string_view name = "Doc";
  static constexpr auto list = std::tuple{
      field("name", &Doc::name),   field("small", &Doc::small), field("signed", &Doc::signed_value),
      field("number", &Doc::number), field("pair", &Doc::pair), field("mode", &Doc::mode),
      field("events", &Doc::events), field("flags", &Doc::flags), field("any", &Doc::any)};
};

namespace {

// Unlike assert, this still acts when NDEBUG is defined, and the abort is what the fuzzer reports
// as a crash.
void check(bool condition) {
  if (!condition) std::abort();
}

// A refused input must at least carry a message. An accepted one is written and read again under
// the same options, then compared both as a value and as text.
void value_round_trip(std::string_view text, const kq::json::ValueOptions& options) {
  const auto value = kq::json::parse_value(text, options);
  if (!value) {
    check(!value.error().text().empty());
    return;
  }
  const std::string written = kq::json::write_value(*value);
  const auto again = kq::json::parse_value(written, options);
  // Must come before the dereference on the next step.
  check(again.has_value());
  check(*again == *value);
  check(kq::json::write_value(*again) == written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The bytes are viewed in place and have no terminating zero, so the length alone marks their
  // end.
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  value_round_trip(text, {});
  value_round_trip(text, {.sorted_keys = false, .repeated_key = kq::json::RepeatedKey::refuse});
  (void)kq::json::parse_fitted_json(text);

  const auto doc = kq::json::read<Doc>(text);
  // A number beyond the 32-bit range reads as an infinity, which is written as null and so
  // cannot be read again.
  if (doc && std::isfinite(doc->pair[0]) && std::isfinite(doc->pair[1])) {
    const std::string written = kq::json::write_canonical(*doc);
    const auto again = kq::json::read<Doc>(written);
    check(again.has_value());
    // The comparison is between the two written texts, not with the input, whose spacing or key
    // order may differ.
    check(kq::json::write_canonical(*again) == written);
  }
  return 0;
}
