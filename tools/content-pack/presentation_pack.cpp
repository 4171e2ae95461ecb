#include "tools/content-pack/presentation_pack.h"

namespace kq::content_pack {

std::string presentation_settings(std::uint32_t vertical_fov_millidegrees) {
  return "{\"schema\":\"velquor.v4.presentation-settings/1\",\"vertical_fov_millidegrees\":" +
         std::to_string(vertical_fov_millidegrees) + "}\n";
}

void add_presentation_era(Pack& pack, std::uint32_t vertical_fov_millidegrees,
                          const std::string& era_path, const std::string& settings_path) {
  const std::string predecessor = pin_json(*find_file(pack, pack.root));
  const std::string settings =
      pin_json(put_file(pack, settings_path, presentation_settings(vertical_fov_millidegrees)));
  push_root(pack, era_path,
            "{\"schema\":\"velquor.v4.presentation-era/1\",\"predecessor\":" + predecessor +
                ",\"settings\":" + settings + "}\n");
}

}  // namespace kq::content_pack
