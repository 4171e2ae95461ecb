/*
 * Reads the settings and era documents by their field lists, and holds settings to a schema and
 * range in a separate check.
 */
#include "kq/content/manifest/presentation_settings.h"

namespace kq::content {

namespace {

constexpr std::string_view kSettingsSchema = "velquor.v4.presentation-settings/1";

}  // namespace

Result<Settings> read_presentation_settings(std::string_view bytes) {
  return json::read<Settings>(bytes);
}

Result<presentation::Era> read_presentation_era(std::string_view bytes) {
  return json::read<presentation::Era>(bytes);
}

Result<Settings> check_presentation_settings(ByteView bytes) {
  // Tested before parsing, so a longer document is refused unread.
  if (bytes.size() > 1024) return fail("presentation settings byte bound");
  Settings settings = KQ_TRY(read_presentation_settings(as_text(bytes)));
  // Both ends are allowed: 45000 passes and 44999 fails.
  if (settings.schema != kSettingsSchema || settings.vertical_fov_millidegrees < 45000 ||
      settings.vertical_fov_millidegrees > 75000) {
    return fail("presentation settings schema/range");
  }
  return settings;
}

Settings default_presentation_settings() { return {std::string(kSettingsSchema), 55000}; }

}  // namespace kq::content
