// The combat audio observation message (tag 74): four scope words and 1 to 32 observations,
// each relating two public units.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "kq/base/bytes.h"
#include "kq/base/error.h"
#include "kq/protocol/wire_cursor.h"

namespace kq::protocol {

enum class AudioForm : std::uint8_t { form0, form1, form2 };
enum class AudioOutcome : std::uint8_t { outcome0, outcome1, outcome2 };

struct CombatAudioObservation {
  std::uint64_t first_unit = 0;
  std::uint64_t first_word = 0;
  std::uint64_t observation_key = 0;
  std::uint64_t second_unit = 0;
  std::uint64_t last_word = 0;
  std::uint32_t measure1 = 0, measure2 = 0, measure3 = 0;
  AudioForm form = AudioForm::form0;
  AudioOutcome outcome = AudioOutcome::outcome0;
  friend bool operator==(const CombatAudioObservation&, const CombatAudioObservation&) = default;
};

struct CombatAudioObservationSet {
  std::array<std::uint64_t, 4> scope_words{};
  std::vector<CombatAudioObservation> observations;  // 1 to 32
  friend bool operator==(const CombatAudioObservationSet&,
                         const CombatAudioObservationSet&) = default;
};

Result<CombatAudioObservationSet> decode_combat_audio_observation(WireCursor& cursor);
// "combat audio observation scope/count" or "combat audio observation identity".
Status check_combat_audio_observations(const CombatAudioObservationSet& set);
// Checks before anything is appended.
Status encode_combat_audio_observation(Bytes& out, const CombatAudioObservationSet& set);

}  // namespace kq::protocol
