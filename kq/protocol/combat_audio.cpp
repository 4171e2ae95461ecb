/*
 * Reads, checks and writes the combat audio observation set. Decoding tests the count and each
 * observation's two enum bytes while reading, then hands the finished set to
 * check_combat_audio_observations for the rules that span fields or observations. Encoding runs
 * that same check first, so a refused set leaves the output untouched.
 */
#include "kq/protocol/combat_audio.h"

#include "kq/base/decode.h"
#include "kq/protocol/units.h"
#include "kq/protocol/list_elements.h"

namespace kq::protocol {
namespace {

constexpr std::size_t kObservationBound = 32;

// Reads one 54-byte observation: five words, three u32 measures and two enum bytes. Unit, word and
// key rules wait for the set check, so a bad form is reported before a bad unit.
Result<CombatAudioObservation> decode_observation(WireCursor& cursor) {
  CombatAudioObservation o;
  o.first_unit = KQ_TRY(read_wire_u64(cursor));
  o.first_word = KQ_TRY(read_wire_u64(cursor));
  o.observation_key = KQ_TRY(read_wire_u64(cursor));
  o.second_unit = KQ_TRY(read_wire_u64(cursor));
  o.last_word = KQ_TRY(read_wire_u64(cursor));
  o.measure1 = KQ_TRY(read_wire_u32(cursor));
  o.measure2 = KQ_TRY(read_wire_u32(cursor));
  o.measure3 = KQ_TRY(read_wire_u32(cursor));
  const std::uint8_t form = KQ_TRY(read_wire_u8(cursor));
  // Tested before the cast, so that `form` holds one of the three named values.
  if (form > 2) return decode_failure("combat audio observation form");
  o.form = static_cast<AudioForm>(form);
  const std::uint8_t outcome = KQ_TRY(read_wire_u8(cursor));
  if (outcome > 2) return decode_failure("combat audio observation outcome");
  o.outcome = static_cast<AudioOutcome>(outcome);
  return o;
}

}  // namespace

// Serves both directions. The fourth scope word is not tested and may be zero.
Status check_combat_audio_observations(const CombatAudioObservationSet& set) {
  const auto& words = set.scope_words;
  if (words[0] == 0 || words[1] == 0 || words[2] == 0 || set.observations.empty() ||
      set.observations.size() > kObservationBound)
    return decode_failure("combat audio observation scope/count");
  for (std::size_t i = 0; i < set.observations.size(); ++i) {
    const CombatAudioObservation& o = set.observations[i];
    if (!is_public_unit(o.first_unit) || !is_public_unit(o.second_unit) ||
        o.first_unit == o.second_unit || o.first_word == 0 || o.last_word == 0 ||
        o.observation_key == 0)
      return decode_failure("combat audio observation identity");
    // Compares with earlier observations only, at most 496 pairs for 32 entries. The pair of first
    // unit and key must be unique: key 3 may occur under units 1 and 2, but not twice under unit
    // 1.
    for (std::size_t j = 0; j < i; ++j)
      if (set.observations[j].first_unit == o.first_unit &&
          set.observations[j].observation_key == o.observation_key)
        return decode_failure("combat audio observation identity");
  }
  return ok();
}

Result<CombatAudioObservationSet> decode_combat_audio_observation(WireCursor& cursor) {
  CombatAudioObservationSet set;
  for (std::uint64_t& word : set.scope_words) word = KQ_TRY(read_wire_u64(cursor));
  const std::uint8_t count = KQ_TRY(read_wire_u8(cursor));
  // Refuses the count before any observation is read, so a count of 33 fails here even if the
  // frame ends right after it.
  if (count == 0 || count > kObservationBound)
    return decode_failure("combat audio observation count");
  set.observations = KQ_TRY(collect_list(cursor, count, decode_observation));
  // Runs after the whole list is read, so a frame with a zero scope word that is also cut short
  // reports the cut.
  KQ_TRY(check_combat_audio_observations(set));
  return set;
}

Status encode_combat_audio_observation(Bytes& out, const CombatAudioObservationSet& set) {
  KQ_TRY(check_combat_audio_observations(set));
  for (std::uint64_t word : set.scope_words) write_wire_u64(out, word);
  // The check above limits the size to 32, so it fits the byte.
  out.push_back(static_cast<std::uint8_t>(set.observations.size()));
  for (const CombatAudioObservation& o : set.observations) {
    write_wire_u64(out, o.first_unit);
    write_wire_u64(out, o.first_word);
    write_wire_u64(out, o.observation_key);
    write_wire_u64(out, o.second_unit);
    write_wire_u64(out, o.last_word);
    write_wire_u32(out, o.measure1);
    write_wire_u32(out, o.measure2);
    write_wire_u32(out, o.measure3);
    out.push_back(static_cast<std::uint8_t>(o.form));
    out.push_back(static_cast<std::uint8_t>(o.outcome));
  }
  return ok();
}

}  // namespace kq::protocol
