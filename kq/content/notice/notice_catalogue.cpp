/*
 * Accepts a single notice catalogue, the one whose values are written out here.
 * load_notice_catalogue limits the size, parses, and hands the result to check_notice_catalogue,
 * which runs three groups of rules in order and names the first that fails. Hashes are compared
 * with the pins passed in, while keys, policy and geometry are compared with constants in the
 * code. A change to those values in the document therefore needs the same change here.
 */
#include "kq/content/notice/notice_catalogue.h"

#include "kq/content/notice/display_text.h"
#include "kq/content/notice/notice_catalogue_document.h"
#include "kq/content/notice/notice_pins.h"

namespace kq::content {

namespace {

using I3 = std::array<std::int32_t, 3>;

// A mismatch in any of these gives the same error, so the message does not tell which value
// differs.
bool identity_and_policy_hold(const notice::Catalogue& c, const NoticePins& pins) {
  const notice::Policy& p = c.policy;
  return c.schema == "velquor.v4.notice-catalogue/1" && c.producer_sha256 == pins.producer_sha256 &&
         c.scene_sha256 == pins.scene_sha256 && c.notice == 1 && c.key == "late_caravans.east_road_notice" &&
         c.next_key == "late_caravans.past_the_hedge" && c.physical_sha256 == pins.physical_sha256 &&
         p.reward.empty() && p.explicit_accept && p.household_permanent_once && !p.keeper_required &&
         !p.hare_hunt_credit && !p.road_ownership && !p.global_clear && !p.auto_accept_on_read_or_nearby &&
         p.available_window == "any" && !p.grant_next_key;
}

bool placement_and_contact_hold(const notice::Catalogue& c, const NoticePins& pins) {
  const notice::Placement& p = c.placement;
  const notice::Contact& k = c.contact;
  // The geometry is compared exactly, with no tolerance: an owner_max height of 44030 instead of
  // 44031 is refused.
  return p.id == "cloverhollow.object.cloverhollow.notice_board.green.0.426c1387192b" &&
         p.model_sha256 == pins.model_sha256 && p.position_enu_mm == I3{-11000, 13000, 42000} &&
         p.yaw_mdeg == 117200 && p.scale == std::array<std::uint8_t, 3>{1, 1, 1} &&
         k.point == I3{-10978, 13067, 43520} && k.approach == I3{-8710, 14233, 42000} && k.radius_mm == 200 &&
         k.floor_tolerance_mm == 25 && k.reference_height_mm == 1800 && k.reach_mm == 2900 &&
         k.minimum_facing_milli == 500 && k.body_half_width_mm == 280 && k.body_height_mm == 2000 &&
         k.facing_millionths == std::array<std::int32_t, 2>{-889416, -457098} &&
         k.owner_min == I3{-10980, 13066, 41974} && k.owner_max == I3{-8109, 14834, 44031} &&
         k.paper_faces == std::array<std::uint64_t, 2>{416, 417} && k.endpoint_tolerance_mm == 2;
}

bool copy_holds(const notice::Copy& c) {
  // This string is a fixed code, not a display text, so it is left out of the list below.
  if (c.next_lead_availability != "unavailable_in_this_mvp") return false;
  // The other twelve strings of Copy. A text added to the struct goes unchecked until it is listed
  // here too.
  for (const std::string* text : {&c.title, &c.notice_body, &c.journal_clue, &c.current_return, &c.next_title,
                                  &c.next_hint, &c.next_return, &c.unavailable_message, &c.accept_label,
                                  &c.leave_label, &c.accepted_confirmation, &c.reward_label}) {
    if (has_bad_display_text(*text)) return false;
  }
  return true;
}

}  // namespace

NoticePins compiled_notice_pins() {
  return {.producer_sha256 = kNoticeProducerSha256,
          .scene_sha256 = kNoticeSceneSha256,
          .physical_sha256 = kNoticePhysicalSha256,
          .model_sha256 = kNoticeModelSha256};
}

std::string_view compiled_notice_catalogue_text() {
  // The length is taken from the array itself, so the text does not depend on a terminating zero.
  return {reinterpret_cast<const char*>(kNoticeCatalogueDocument), sizeof kNoticeCatalogueDocument};
}

std::string_view compiled_notice_catalogue_pin() { return kNoticeCatalogueDocumentSha256; }

// With several groups broken, only the first is named: a wrong policy hides a wrong yaw.
Status check_notice_catalogue(const notice::Catalogue& catalogue, const NoticePins& pins) {
  if (!identity_and_policy_hold(catalogue, pins)) return fail("notice identity/policy");
  if (!placement_and_contact_hold(catalogue, pins)) return fail("notice selected placement/contact");
  if (!copy_holds(catalogue.copy)) return fail("notice bounded display copy");
  return ok();
}

Result<notice::Catalogue> load_notice_catalogue(std::string_view text, const NoticePins& pins) {
  // Tested before parsing, so an oversized text costs no parse.
  if (text.size() > kNoticeCatalogueBound) return fail("notice catalogue bound");
  notice::Catalogue catalogue = KQ_TRY(json::read<notice::Catalogue>(text));
  KQ_TRY(check_notice_catalogue(catalogue, pins));
  return catalogue;
}

}  // namespace kq::content
