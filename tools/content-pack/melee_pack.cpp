/*
 * Writes the melee definitions and lays a melee era above a pack's root. The era document pins the
 * old root, the definitions and five generated files, so these are stored first and push_root runs
 * last.
 */
#include "tools/content-pack/melee_pack.h"

#include "tools/content-pack/presentation_pack.h"

namespace kq::content_pack {

// The version number goes into the schema name unchecked; apart from that, only version 2 differs,
// by its awareness member.
std::string melee_definitions(int version) {
  std::string out = "{\"schema\":\"velquor.v4.melee-definitions/" + std::to_string(version) + "\",";
  if (version == 2) {
    out += "\"public_awareness\":{\"schema\":\"velquor.v4.public-awareness/1\",\"range_mm\":30000},";
  }
  // The wolf's 264 hit points are four times the sword's base damage of 66.
  return out +
         "\"qualification_only\":true,\"player_hp\":100,\"player_mp\":50,\"stamina_max\":100,"
         "\"spend\":25,\"regen_per_second\":20,\"regen_delay_ticks\":60,"
         "\"sword\":{\"timing\":{\"windup\":6,\"active\":4,\"recovery\":10},\"range_mm\":1800,"
         "\"half_angle_mdeg\":45000,\"base_damage\":66,\"critical_percent\":10,"
         "\"critical_multiplier_percent\":150},"
         "\"wolf\":{\"timing\":{\"windup\":8,\"active\":4,\"recovery\":12},\"range_mm\":1200,"
         "\"half_angle_mdeg\":40000,\"base_damage\":12,\"critical_percent\":0,"
         "\"critical_multiplier_percent\":100},"
         "\"wolf_hp\":264,\"parry_ticks\":20,\"parry_safe_ticks\":[2,12],\"parry_front_mdeg\":60000,"
         "\"readiness_ticks\":120,\"maximum_height_delta_mm\":500,"
         "\"bounds_east\":[-20000,20000],\"bounds_north\":[0,40000],\"wolf_spawn\":[0,20000,0],"
         "\"wolf_body\":[400,700,500,300,100]}\n";
}

void add_melee_era(Pack& pack, const std::string& era_path, std::string definitions) {
  // Has to be read before push_root, after which the root is the new era and no longer its
  // predecessor.
  const std::string predecessor = pin_json(*find_file(pack, pack.root));
  std::string out = "{\"schema\":\"velquor.v4.melee-era/1\",\"predecessor\":" + predecessor +
                    ",\"definitions\":" +
                    pin_json(put_file(pack, "melee/definitions.json", std::move(definitions)));
  // Seeds run from 60 for sword_held to 64 for wolf_motion, so the order of the names decides each
  // file's bytes.
  std::uint32_t seed = 60;
  for (const char* name : {"sword_held", "sword_world", "heavy_motion", "wolf_model", "wolf_motion"}) {
    out += ",\"" + std::string(name) + "\":" +
           pin_json(put_file(pack, "melee/" + std::string(name) + ".bin", model_bytes(seed++, 384)));
  }
  push_root(pack, era_path,
            out + ",\"qualification_only\":true,\"physical_contact_passed\":false,"
                  "\"native_adoption\":false,\"seed\":7}\n");
}

// The order matters: each call builds on the root that the one before it left.
Pack reference_melee_pack() {
  Pack pack = reference_workday_pack();
  add_presentation_era(pack);
  add_melee_era(pack);
  return pack;
}

}  // namespace kq::content_pack
