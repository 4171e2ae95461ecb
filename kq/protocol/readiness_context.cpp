/*
 * Decodes, checks and encodes the motion context and its payloads. The check functions serve both
 * directions: decoders read a record and then check it, encoders check before they append. Some
 * checks let through a kind or posture byte that is out of range, so decoders and encoders test
 * that byte separately. The preparation and action checks touch no bytes; they set a preparation
 * against a start time and the current time.
 */
#include "kq/protocol/readiness_context.h"

#include <limits>

#include "kq/base/decode.h"
#include "kq/protocol/units.h"

namespace kq::protocol {

// The kind selects the rule for progress; the trace word is restricted for kind 0 alone.
Status check_readiness_trace(const ReadinessTrace& t) {
  const std::uint16_t p = t.progress;
  switch (t.posture_kind) {
    case 0:
      if (t.trace_word != 0 || p != 0) return decode_failure("readiness empty trace");
      return ok();
    case 5: case 6: case 8: case 9: case 10: case 11:
      if (p != 0) return decode_failure("readiness idle trace seed");
      return ok();
    case 7:
      // This bound and the one for kind 12 are exclusive, those for kinds 13 to 15 inclusive:
      // 21728 fails here, while 38975 passes for kind 13.
      if (p >= 21728) return decode_failure("readiness left crawl distance");
      return ok();
    case 12:
      if (p >= 80) return decode_failure("readiness jump to fall phase");
      return ok();
    case 13: case 15:
      if (p > 38975) return decode_failure("readiness forward walk distance");
      return ok();
    case 14:
      // Shares its error text with kinds 13 and 15 but has a far lower limit: progress 609 passes
      // for 13 and fails for 14.
      if (p > 608) return decode_failure("readiness forward walk distance");
      return ok();
    default:  // 1 to 4, and any kind above 15 given directly
      if (p == 65535) return decode_failure("readiness completed trace");
      return ok();
  }
}

Result<ReadinessTrace> decode_readiness_trace(WireCursor& cursor) {
  ReadinessTrace t;
  t.posture_kind = KQ_TRY(read_wire_u8(cursor));
  // Must come before the check, whose default branch would accept kind 16 with progress 0.
  if (t.posture_kind >= 16) return decode_failure("readiness posture kind");
  t.trace_word = KQ_TRY(read_wire_u64(cursor));
  t.progress = KQ_TRY(read_wire_u16(cursor));
  KQ_TRY(check_readiness_trace(t));
  return t;
}

Status check_low_posture(const ReadinessPreparation& p) {
  // The transfer must be non-zero even without a posture, so it is tested ahead of the split. With
  // posture 0 it is the one field allowed a value: transfer 9 with index, ticks and heading 0
  // passes.
  if (p.transfer == 0) return decode_failure("readiness transfer duration");
  if (p.posture != 0) {
    if (p.index == 65535 || p.ticks == 0 || p.heading >= 360000)
      return decode_failure("readiness preparation");
  } else if (p.index != 0 || p.ticks != 0 || p.heading != 0) {
    return decode_failure("readiness zero preparation");
  }
  return ok();
}

Result<ReadinessPreparation> decode_low_posture(WireCursor& cursor) {
  ReadinessPreparation p;
  p.posture = KQ_TRY(read_wire_u8(cursor));
  if (p.posture >= 3) return decode_failure("readiness low posture");
  p.index = KQ_TRY(read_wire_u16(cursor));
  p.ticks = KQ_TRY(read_wire_u16(cursor));
  p.transfer = KQ_TRY(read_wire_u16(cursor));
  p.heading = KQ_TRY(read_wire_u32(cursor));
  KQ_TRY(check_low_posture(p));
  return p;
}

// A posture byte the decoder would refuse is refused here too, rather than written.
Status encode_low_posture(Bytes& out, const ReadinessPreparation& p) {
  // Both tests precede the first append, so a refusal leaves the buffer as it was.
  KQ_TRY(check_low_posture(p));
  if (p.posture >= 3) return decode_failure("readiness low posture");
  out.push_back(p.posture);
  write_wire_u16(out, p.index);
  write_wire_u16(out, p.ticks);
  write_wire_u16(out, p.transfer);
  write_wire_u32(out, p.heading);
  return ok();
}

Status check_readiness_preparation(const ReadinessPreparation& p, std::uint64_t start) {
  KQ_TRY(check_low_posture(p));
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  // Subtracting from the maximum keeps the test itself from wrapping, and the sum on the right is
  // formed only once the left side has shown that it fits. With start at the maximum less 5, ticks
  // 5 just fit, and a transfer of 1 is then refused.
  if (start > kMax - p.ticks || start + p.ticks > kMax - p.transfer)
    return decode_failure("readiness deadline");
  return ok();
}

Status check_readiness_action(const ReadinessAction& action, std::uint64_t now) {
  KQ_TRY(check_readiness_preparation(action.preparation, action.start));
  // A preparation without a posture needs no stowing. An action starting exactly now passes the
  // next test.
  if (action.preparation.posture != 0 && !action.stowed)
    return decode_failure("readiness stow preparation");
  if (action.start > now) return decode_failure("readiness future action");
  return ok();
}

Status check_motion_context(const MotionContext& context) {
  switch (context.index()) {
    case 1: {
      const auto& trace = std::get<ReadinessTrace>(context);
      KQ_TRY(check_readiness_trace(trace));
      // A kind 0 trace is valid alone but not inside a context, where selector 0 is the form for
      // empty. The trace's own check runs first, so kind 0 with a word reports the trace error
      // instead.
      if (trace.posture_kind == 0) return decode_failure("readiness empty context");
      return ok();
    }
    case 2:
      return check_low_posture(std::get<ReadinessPreparation>(context));
    case 3:
      return check_defeat_original_equipment(std::get<DefeatOriginal>(context));
    case 4: {
      const auto& finisher = std::get<ReadinessFinisher>(context);
      if (finisher.flag != 1 || (finisher.unit != 0 && !is_player_unit(finisher.unit)))
        return decode_failure("readiness finisher context");
      return ok();
    }
    default:
      return ok();
  }
}

Result<MotionContext> decode_motion_context(WireCursor& cursor) {
  const std::uint8_t selector = KQ_TRY(read_wire_u8(cursor));
  // Starts out empty, so selector 0 has nothing to assign; the other cases assign the alternative
  // whose index equals the selector.
  MotionContext context;
  switch (selector) {
    case 0:
      break;
    case 1:
      context = KQ_TRY(decode_readiness_trace(cursor));
      break;
    case 2:
      context = KQ_TRY(decode_low_posture(cursor));
      break;
    case 3:
      context = KQ_TRY(decode_defeat_original(cursor));
      break;
    case 4: {
      ReadinessFinisher finisher;
      finisher.flag = KQ_TRY(read_wire_u8(cursor));
      finisher.unit = KQ_TRY(read_wire_u64(cursor));
      context = finisher;
      break;
    }
    default:
      return decode_failure("readiness motion context");
  }
  // Repeats the trace and low posture checks, but adds the ban on an empty trace and is the one
  // place where a decoded finisher's flag and unit are tested.
  KQ_TRY(check_motion_context(context));
  return context;
}

Status encode_motion_context(Bytes& out, const MotionContext& context) {
  KQ_TRY(check_motion_context(context));
  // A kind the decoder would refuse is refused here too, rather than written.
  if (const auto* trace = std::get_if<ReadinessTrace>(&context); trace && trace->posture_kind >= 16)
    return decode_failure("readiness posture kind");
  // The variant's index is the selector on the wire, so reordering the alternatives of
  // MotionContext would change the format.
  out.push_back(static_cast<std::uint8_t>(context.index()));
  switch (context.index()) {
    case 1: {
      const auto& trace = std::get<ReadinessTrace>(context);
      out.push_back(trace.posture_kind);
      write_wire_u64(out, trace.trace_word);
      write_wire_u16(out, trace.progress);
      return ok();
    }
    case 2:
      // Posture 3 gets past the check above and is refused only in this call, when selector 2 is
      // already in the buffer. After a failure the caller cannot use the buffer as it stands.
      return encode_low_posture(out, std::get<ReadinessPreparation>(context));
    case 3:
      return encode_defeat_original(out, std::get<DefeatOriginal>(context));
    case 4: {
      const auto& finisher = std::get<ReadinessFinisher>(context);
      out.push_back(finisher.flag);
      write_wire_u64(out, finisher.unit);
      return ok();
    }
    default:
      return ok();
  }
}

}  // namespace kq::protocol
