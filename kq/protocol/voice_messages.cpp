/*
 * Translates voice messages between their wire bytes and a variant of five kinds. decode_voice
 * checks the schema word, reads the kind byte and passes the same cursor to decode_kind, which
 * reads the fields in wire order and refuses bad values with a phrase. encode_voice writes the
 * tag, the schema and the variant index as the kind, then lets Writer add the body. The read
 * functions and Writer must keep the same field order. Writer enforces text lengths and list
 * counts, while the checks on zero values, order, duplicates and grammar run on decoding.
 */
#include "kq/protocol/voice_messages.h"

#include <algorithm>
#include <set>
#include <string_view>

#include "kq/base/decode.h"
#include "kq/base/utf8.h"
#include "kq/protocol/list_elements.h"
#include "kq/protocol/web_address.h"

namespace kq::protocol {
namespace {

constexpr std::uint16_t kVoiceSchema = 2;
// Reading and writing share these limits. List counts travel in one byte and text lengths in two,
// so a list bound above 255 or a text bound above 65535 would not fit its field.
constexpr std::size_t kRestrictionBound = 64;
constexpr std::size_t kRouteBound = 32;
constexpr std::size_t kEndpointBound = 512;
constexpr std::size_t kTokenBound = 2048;
constexpr std::size_t kTrackNameBound = 64;

template <std::size_t N>
bool is_zero(const std::array<std::uint8_t, N>& bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

// Spelled out as ASCII ranges, so the answer does not depend on the locale and a negative char is
// simply refused.
bool is_word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The length prefix counts bytes, not characters. Empty text passes here; the callers' own checks
// refuse it where it is not allowed.
Result<std::string> read_voice_text(WireCursor& cursor, std::size_t bound) {
  const std::uint16_t length = KQ_TRY(read_wire_u16(cursor));
  // A length beyond the remaining bytes gets the same phrase as one over the bound: 10 announced
  // with 4 left is "voice text bound". The subtraction needs a position no further than the end of
  // the frame, or it would wrap.
  if (length > bound || length > cursor.frame.size() - cursor.position)
    return decode_failure("voice text bound");
  const ByteView bytes = KQ_TRY(read_wire_run(cursor, length));
  std::string text(bytes.begin(), bytes.end());
  if (!valid_utf8(text)) return decode_failure("voice text encoding");
  return text;
}

Status check_scope(const VoiceScope& scope) {
  for (std::uint64_t word : scope.scope_words)
    if (word == 0) return decode_failure("voice scope");
  if (is_zero(scope.delivery_id) || scope.delivery_number == 0)
    return decode_failure("voice delivery identity");
  return ok();
}

Status check_media(const MediaIdentity& media) {
  if (is_zero(media.media_id_1) || is_zero(media.media_id_2) || media.media_number == 0)
    return decode_failure("voice media identity");
  return ok();
}

Result<VoiceScope> read_voice_scope(WireCursor& cursor) {
  VoiceScope scope;
  scope.delivery_id = KQ_TRY(read_wire_bytes16(cursor));
  for (std::uint64_t& word : scope.scope_words) {
    word = KQ_TRY(read_wire_u64(cursor));
  }
  // Tested before the delivery number is read, so a zero word is reported even when the frame ends
  // right after the words. check_scope then adds the delivery id and number.
  for (std::uint64_t word : scope.scope_words)
    if (word == 0) return decode_failure("voice scope");
  scope.delivery_number = KQ_TRY(read_wire_u64(cursor));
  KQ_TRY(check_scope(scope));
  return scope;
}

Result<MediaIdentity> read_media_identity(WireCursor& cursor) {
  MediaIdentity media;
  media.media_id_1 = KQ_TRY(read_wire_bytes16(cursor));
  media.media_id_2 = KQ_TRY(read_wire_bytes16(cursor));
  media.media_number = KQ_TRY(read_wire_u64(cursor));
  KQ_TRY(check_media(media));
  return media;
}

// Peers must strictly ascend, compared byte by byte from the first, which rules out duplicates as
// well: in A, B, B the pair at i = 2 fails. The loop starts at 1, so an empty or single-entry list
// has no order to break.
Status check_peer_policy(const PeerPolicy& policy) {
  bool valid = policy.serial != 0 && !is_zero(policy.identity) &&
               policy.restrictions.size() <= kRestrictionBound;
  for (std::size_t i = 1; valid && i < policy.restrictions.size(); ++i)
    valid = policy.restrictions[i - 1].peer < policy.restrictions[i].peer;
  if (!valid) return decode_failure("voice peer policy bounds/order");
  return ok();
}

Result<PeerPolicy> read_peer_policy(WireCursor& cursor) {
  PeerPolicy policy;
  policy.serial = KQ_TRY(read_wire_u64(cursor));
  policy.identity = KQ_TRY(read_wire_identity(cursor));
  const std::uint8_t count = KQ_TRY(read_wire_u8(cursor));
  // Refuses an excessive count before any element is read; a count of 65 stops here.
  if (count > kRestrictionBound) return decode_failure("voice restriction count");
  policy.restrictions =
      KQ_TRY(collect_list(cursor, count, [](WireCursor& c) -> Result<PeerRestriction> {
        PeerRestriction r;
        r.peer = KQ_TRY(read_wire_identity(c));
        if (is_zero(r.peer)) return decode_failure("voice peer identity");
        const std::uint8_t kind = KQ_TRY(read_wire_u8(c));
        // Must come before the cast, so that a decoded RestrictionKind holds no value but 1 or 2.
        if (kind != 1 && kind != 2) return decode_failure("voice restriction kind");
        r.kind = static_cast<RestrictionKind>(kind);
        return r;
      }));
  KQ_TRY(check_peer_policy(policy));
  return policy;
}

// acoustic_1 runs from 0 to 32767 and acoustic_3 from 80 to 20000, both ends included. Excluding
// -32768 leaves acoustic_2 a symmetric range, -32767 to 32767, in which every value can be negated
// within 16 bits.
Status check_acoustic(const VoiceAcoustic& a) {
  if (a.acoustic_1 < 0 || a.acoustic_2 == -32768 || a.acoustic_3 < 80 || a.acoustic_3 > 20000)
    return decode_failure("voice acoustic bounds");
  return ok();
}

Status check_track_route(const TrackRoute& route) {
  // The empty test is needed because all_of is true for an empty name. A name has 1 to 64 letters,
  // digits or underscores.
  if (route.track_number == 0 || route.track_name.empty() ||
      route.track_name.size() > kTrackNameBound ||
      !std::all_of(route.track_name.begin(), route.track_name.end(), is_word_char))
    return decode_failure("voice track route");
  return check_acoustic(route.acoustic);
}

Result<TrackRoute> read_track_route(WireCursor& cursor) {
  TrackRoute route;
  route.track_number = KQ_TRY(read_wire_u64(cursor));
  route.track_name = KQ_TRY(read_voice_text(cursor, kTrackNameBound));
  route.peer = KQ_TRY(read_wire_identity(cursor));
  if (is_zero(route.peer)) return decode_failure("voice peer identity");
  // The wire word is unsigned and the cast takes it as two's complement: 65535 becomes -1, which
  // check_acoustic refuses for acoustic_1 but accepts for acoustic_2.
  route.acoustic.acoustic_1 = static_cast<std::int16_t>(KQ_TRY(read_wire_u16(cursor)));
  route.acoustic.acoustic_2 = static_cast<std::int16_t>(KQ_TRY(read_wire_u16(cursor)));
  route.acoustic.acoustic_3 = KQ_TRY(read_wire_u16(cursor));
  // Run ahead of check_track_route, so a route with both a bad name and bad acoustics reports the
  // acoustics.
  KQ_TRY(check_acoustic(route.acoustic));
  KQ_TRY(check_track_route(route));
  return route;
}

// Number, name and peer must each be unique on their own: two routes with different numbers and
// peers but one name are refused. Routes may come in any order, unlike policy restrictions. Single
// routes are not judged here, since read_track_route has done that.
Status check_voice_routes(const VoiceRoutes& m) {
  KQ_TRY(check_scope(m.scope));
  KQ_TRY(check_media(m.media));
  if (m.routes.size() > kRouteBound) return decode_failure("voice route count");
  std::set<std::uint64_t> numbers;
  std::set<std::string> names;
  std::set<Identity> peers;
  for (const TrackRoute& route : m.routes) {
    if (numbers.contains(route.track_number) || names.contains(route.track_name) ||
        peers.contains(route.peer))
      return decode_failure("voice duplicate route");
    numbers.insert(route.track_number);
    names.insert(route.track_name);
    peers.insert(route.peer);
  }
  return ok();
}

bool endpoint_valid(std::string_view endpoint) {
  if (endpoint.size() < 6 || endpoint.size() > kEndpointBound || !endpoint.starts_with("wss://"))
    return false;
  std::string address = "https://";
  address.append(endpoint.substr(6));
  return check_web_address(address);
}

Status check_voice_connection(const VoiceConnection& m) {
  KQ_TRY(check_scope(m.scope));
  KQ_TRY(check_media(m.media));
  if (!endpoint_valid(m.endpoint)) return decode_failure("voice endpoint grammar");
  const std::string& token = m.token.value;
  if (token.size() > kTokenBound) return decode_failure("voice token bound");
  // Two dots make three segments, and the segment check refuses empty ones: "a.b.c" passes, while
  // "a..c" has the right number of dots but fails.
  if (std::count(token.begin(), token.end(), '.') != 2 || has_bad_token_segment(token))
    return decode_failure("voice token shape");
  return ok();
}

// The case numbers must match the positions of the alternatives in the variant, because
// encode_voice writes the index as the kind.
Result<VoiceMessage> decode_kind(std::uint8_t kind, WireCursor& cursor) {
  switch (kind) {
    case 0: {
      VoicePolicy m;
      m.desired_revision = KQ_TRY(read_wire_u64(cursor));
      m.unit_scope = KQ_TRY(read_unit_scope(cursor));
      m.scope_extra[0] = KQ_TRY(read_wire_u64(cursor));
      m.scope_extra[1] = KQ_TRY(read_wire_u64(cursor));
      const std::uint8_t enabled = KQ_TRY(read_wire_u8(cursor));
      // Refusing values above 1 keeps decoding reversible, as the bool can be written back just as
      // 0 or 1.
      if (enabled > 1) return decode_failure("voice enabled flag");
      m.enabled = enabled == 1;
      m.policy = KQ_TRY(read_peer_policy(cursor));
      // The zero tests wait until the whole policy has been read, so a truncated message or a bad
      // restriction is reported first.
      if (m.desired_revision == 0) return decode_failure("voice desired revision");
      const auto& w = m.unit_scope.words;
      if (std::any_of(w.begin(), w.begin() + 7, [](std::uint64_t x) { return x == 0; }) ||
          m.scope_extra[0] == 0 || m.scope_extra[1] == 0)
        return decode_failure("voice scope");
      // The unit scope is judged in two parts: a zero among the first seven words is "voice
      // scope", a zero from index 7 onwards has this phrase.
      if (std::any_of(w.begin() + 7, w.end(), [](std::uint64_t x) { return x == 0; }))
        return decode_failure("voice selection route");
      KQ_TRY(check_peer_policy(m.policy));
      return VoiceMessage{m};
    }
    case 1: {
      VoiceConnection m;
      m.scope = KQ_TRY(read_voice_scope(cursor));
      m.media = KQ_TRY(read_media_identity(cursor));
      m.endpoint = KQ_TRY(read_voice_text(cursor, kEndpointBound));
      m.token.value = KQ_TRY(read_voice_text(cursor, kTokenBound));
      KQ_TRY(check_voice_connection(m));
      return VoiceMessage{std::move(m)};
    }
    case 2: {
      VoiceUnavailable m;
      m.scope = KQ_TRY(read_voice_scope(cursor));
      m.reason = KQ_TRY(read_wire_u8(cursor));
      if (m.reason > 5) return decode_failure("voice unavailable reason");
      return VoiceMessage{m};
    }
    case 3: {
      VoiceRoutes m;
      m.scope = KQ_TRY(read_voice_scope(cursor));
      m.media = KQ_TRY(read_media_identity(cursor));
      const std::uint8_t count = KQ_TRY(read_wire_u8(cursor));
      if (count > kRouteBound) return decode_failure("voice route count");
      m.routes = KQ_TRY(collect_list(cursor, count, read_track_route));
      // Finds clashes between routes, which read_track_route cannot see because it handles one
      // route at a time.
      KQ_TRY(check_voice_routes(m));
      return VoiceMessage{std::move(m)};
    }
    case 4: {
      VoiceAppliedPolicy m;
      m.scope = KQ_TRY(read_voice_scope(cursor));
      m.media = KQ_TRY(read_media_identity(cursor));
      m.applied_word_1 = KQ_TRY(read_wire_u64(cursor));
      m.applied_word_2 = KQ_TRY(read_wire_u64(cursor));
      m.applied_identity_1 = KQ_TRY(read_wire_identity(cursor));
      m.applied_identity_2 = KQ_TRY(read_wire_identity(cursor));
      m.applied_word_3 = KQ_TRY(read_wire_u64(cursor));
      if (m.applied_word_1 == 0 || m.applied_word_2 == 0 || m.applied_word_3 == 0 ||
          is_zero(m.applied_identity_1) || is_zero(m.applied_identity_2))
        return decode_failure("voice applied policy identity");
      return VoiceMessage{m};
    }
    default:
      return decode_failure("voice message kind");
  }
}

// Adds no length, so it suits fixed-size ids; text has to go through write_text, which puts the
// length in front.
void write_bytes(Bytes& out, const auto& bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

Status write_text(Bytes& out, std::string_view text, std::size_t bound) {
  // Testing the bound first keeps the cast below lossless, as the largest bound passed in is 2048.
  if (text.size() > bound) return decode_failure("voice text bound");
  write_wire_u16(out, static_cast<std::uint16_t>(text.size()));
  write_bytes(out, text);
  return ok();
}

void write_voice_scope(Bytes& out, const VoiceScope& scope) {
  write_bytes(out, scope.delivery_id);
  for (std::uint64_t word : scope.scope_words) write_wire_u64(out, word);
  write_wire_u64(out, scope.delivery_number);
}

void write_media(Bytes& out, const MediaIdentity& media) {
  write_bytes(out, media.media_id_1);
  write_bytes(out, media.media_id_2);
  write_wire_u64(out, media.media_number);
}

// One overload per alternative, chosen by std::visit; a new alternative without an overload does
// not compile. Each overload must write its fields in the order in which decode_kind reads them.
// `out` is a reference, so the const operators still append to the caller's buffer.
struct Writer {
  Bytes& out;
  Status operator()(const VoicePolicy& m) const {
    write_wire_u64(out, m.desired_revision);
    write_unit_scope(out, m.unit_scope);
    write_wire_u64(out, m.scope_extra[0]);
    write_wire_u64(out, m.scope_extra[1]);
    out.push_back(m.enabled ? 1 : 0);
    write_wire_u64(out, m.policy.serial);
    write_bytes(out, m.policy.identity);
    // Restrictions are written in the order they have in the list, without sorting; the decoder
    // accepts them just in ascending peer order.
    KQ_TRY(encode_count_u8(out, m.policy.restrictions.size(), kRestrictionBound,
                           "voice restriction count"));
    for (const PeerRestriction& r : m.policy.restrictions) {
      write_bytes(out, r.peer);
      out.push_back(static_cast<std::uint8_t>(r.kind));
    }
    return ok();
  }
  Status operator()(const VoiceConnection& m) const {
    write_voice_scope(out, m.scope);
    write_media(out, m.media);
    KQ_TRY(write_text(out, m.endpoint, kEndpointBound));
    return write_text(out, m.token.value, kTokenBound);
  }
  Status operator()(const VoiceUnavailable& m) const {
    write_voice_scope(out, m.scope);
    out.push_back(m.reason);
    return ok();
  }
  Status operator()(const VoiceRoutes& m) const {
    write_voice_scope(out, m.scope);
    write_media(out, m.media);
    KQ_TRY(encode_count_u8(out, m.routes.size(), kRouteBound, "voice route count"));
    for (const TrackRoute& r : m.routes) {
      write_wire_u64(out, r.track_number);
      KQ_TRY(write_text(out, r.track_name, kTrackNameBound));
      write_bytes(out, r.peer);
      // The cast keeps the bit pattern, so -2 goes out as 65534 and the reader's cast turns it
      // back into -2.
      write_wire_u16(out, static_cast<std::uint16_t>(r.acoustic.acoustic_1));
      write_wire_u16(out, static_cast<std::uint16_t>(r.acoustic.acoustic_2));
      write_wire_u16(out, r.acoustic.acoustic_3);
    }
    return ok();
  }
  Status operator()(const VoiceAppliedPolicy& m) const {
    write_voice_scope(out, m.scope);
    write_media(out, m.media);
    write_wire_u64(out, m.applied_word_1);
    write_wire_u64(out, m.applied_word_2);
    write_bytes(out, m.applied_identity_1);
    write_bytes(out, m.applied_identity_2);
    write_wire_u64(out, m.applied_word_3);
    return ok();
  }
};

}  // namespace

// Walks the pieces between dots and returns true at the first that is empty or holds a character
// other than a word character or '-'. The number of pieces is left to the caller. An empty token
// counts as one empty piece and is bad.
bool has_bad_token_segment(std::string_view token) {
  for (std::size_t start = 0;;) {
    // With no further dot, find gives npos and min turns it into the end of the token, so the last
    // piece is cut like the others.
    const std::size_t end = std::min(token.find('.', start), token.size());
    const std::string_view piece = token.substr(start, end - start);
    if (piece.empty() || !std::all_of(piece.begin(), piece.end(), [](char c) {
          return is_word_char(c) || c == '-';
        }))
      return true;
    // Tested before `start` moves on, so `start` never passes the end. For "a." the next start is
    // 2, equal to the size, and the empty piece found there makes the token bad.
    if (end == token.size()) return false;
    start = end + 1;
  }
}

// The cursor must stand just past the tag byte, which encode_voice writes but this function does
// not read. Bytes after the body are left for the caller to judge.
Result<VoiceMessage> decode_voice(WireCursor& cursor) {
  if (KQ_TRY(read_wire_u16(cursor)) != kVoiceSchema) return decode_failure("voice schema");
  const std::uint8_t kind = KQ_TRY(read_wire_u8(cursor));
  return decode_kind(kind, cursor);
}

// When a text or list exceeds its bound, `out` keeps the tag, the schema and whatever was written
// before the refusal, so the buffer is usable just on success.
Status encode_voice(Bytes& out, const VoiceMessage& message) {
  out.push_back(kVoiceTag);
  write_wire_u16(out, kVoiceSchema);
  out.push_back(static_cast<std::uint8_t>(message.body.index()));
  return std::visit(Writer{out}, message.body);
}

}  // namespace kq::protocol
