/*
 * Builds combat welcome frames by hand, so that a frame can hold values the encoder would not
 * write, and checks the phrase round_trip gives for each: "round trip" or the refusal text. The
 * welcome helper lays out head, members and interest in wire order, and the case table alters a
 * fitting frame. A separate test reaches the encoder's own member count check through
 * encode_frame.
 */
#include "kq/protocol/combat_welcome.h"

#include <gtest/gtest.h>

#include "kq/protocol/combat_private_frames.h"
#include "kq/protocol/household_frame.h"
#include "kq/protocol/test_frames.h"

namespace kq::protocol {
namespace {

using namespace kq::protocol::testing;
using namespace kq::protocol::testing::combat_frames;

// The defaults fit one default Set. count stands apart from the members passed to welcome(), so a
// frame can claim 3 members and hold none.
struct Welcome {
  std::uint64_t count = 1, scope_word_2 = 1, scope_word_4 = kUnit, interest_first = 6;
  std::uint64_t interest_second = 1;
  std::vector<std::uint64_t> items = {1};
};

// The welcome scope that the default member fits: word 0 is the member's scope word 4, word 2
// its word 0, words 3 to 5 its words 1 to 3; the interest's first word is its scope word 5.
Wire welcome(const Welcome& w, const std::vector<Set>& members) {
  Wire out = welcome_head(54, {5, 0, w.scope_word_2, 2, w.scope_word_4, 4, 0}, 0x11, w.count);
  for (const Set& m : members) out.raw(private_body(m).bytes);
  // The item count is one byte taken from the list itself, so items and their count agree in these
  // frames.
  out.u64(w.interest_first).u64(w.interest_second).u8(w.items.size());
  for (std::uint64_t item : w.items) out.u64(item);
  return out;
}

TEST(CombatWelcome, Welcomes) {
  const char* rt = "round trip";
  const char* group = "combat welcome group scope";
  const char* scope = "combat welcome scope";
  const Set first;
  // Differs from first in unit and ninth because both matter: leaving either at its default gives
  // the group refusal in the cases below.
  const Set second{.unit = 17, .ninth = 12};
  const FrameCase cases[] = {
      {"one member", welcome({}, {first}), rt},
      {"two members", welcome({.count = 2}, {first, second}), rt},
      {"two groups", welcome({.count = 2, .items = {1, 2}}, {first, {.unit = 17, .group = 2, .ninth = 12}}),
       rt},
      {"two groups, items of one", welcome({.count = 2}, {first, {.unit = 17, .group = 2, .ninth = 12}}),
       scope},
      {"count 0", welcome({.count = 0}, {}), "combat welcome count"},
      {"count 3, no member read", welcome({.count = 3}, {}), "combat welcome count"},
      {"units 16 and 16", welcome({.count = 2}, {first, {.ninth = 12}}), group},
      {"units 17 then 16", welcome({.count = 2, .scope_word_4 = 17}, {{.unit = 17}, {.ninth = 12}}),
       group},
      {"scope words 9 equal", welcome({.count = 2}, {first, {.unit = 17}}), group},
      {"pose words differ", welcome({.count = 2}, {first, {.unit = 17, .pose_word = 8, .ninth = 12}}),
       group},
      {"welcome word 2 differs", welcome({.scope_word_2 = 9}, {first}), scope},
      {"welcome word 4 differs", welcome({.scope_word_4 = 17}, {first}), scope},
      {"interest first differs", welcome({.interest_first = 7}, {first}), scope},
      {"interest second 2", welcome({.interest_second = 2}, {first}), scope},
      {"items [2] for group 1", welcome({.items = {2}}, {first}), scope},
      {"items [] for group 1", welcome({.items = {}}, {first}), scope},
      {"a member refused", welcome({}, {{.version = 15}}), "combat baseline version"},
      {"one more byte", welcome({}, {first}).u8(0), "trailing frame bytes"},
  };
  for (const FrameCase& c : cases) EXPECT_EQ(round_trip(c.frame), c.phrase) << c.name;
}

// A default CombatWelcome has no members, so the count check refuses it; the frame encoder's error
// carries the tag in front.
TEST(CombatWelcome, EncoderRefusesAMemberCountItCannotWrite) {
  EXPECT_EQ(encode_frame(RealmMessage{CombatWelcome{}}).error().text(),
            "tag 54: combat welcome count");
}

}  // namespace
}  // namespace kq::protocol
