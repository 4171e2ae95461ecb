// The presentation settings (a vertical field of view) and the presentation era document that
// pins its predecessor era and a settings document.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/content/chain/file_pin.h"
#include "kq/json/codec.h"

namespace kq::content {

struct Settings {
  std::string schema;
  std::uint32_t vertical_fov_millidegrees = 0;
  friend bool operator==(const Settings&, const Settings&) = default;
};

namespace presentation {
struct Era {
  std::string schema;
  FilePin predecessor;
  FilePin settings;
};
}  // namespace presentation

// The readers check form only; the values are the checks' business.
Result<Settings> read_presentation_settings(std::string_view bytes);
Result<presentation::Era> read_presentation_era(std::string_view bytes);

// A settings document of at most 1024 bytes ("presentation settings byte bound") with the
// settings schema and a field of view from 45000 to 75000 ("presentation settings schema/range").
Result<Settings> check_presentation_settings(ByteView bytes);

// The settings every chain starts with: a 55000 millidegree field of view.
Settings default_presentation_settings();

}  // namespace kq::content

template <>
struct kq::json::Fields<kq::content::Settings> {
  using T = kq::content::Settings;
  static constexpr std::string_view name = "Settings";
  static constexpr auto list = FieldList{
      field("schema", &T::schema), field("vertical_fov_millidegrees", &T::vertical_fov_millidegrees)};
};

template <>
struct kq::json::Fields<kq::content::presentation::Era> {
  using T = kq::content::presentation::Era;
  static constexpr std::string_view name = "Era";
  static constexpr auto list = FieldList{field("schema", &T::schema),
                                          field("predecessor", &T::predecessor),
                                          field("settings", &T::settings)};
};
