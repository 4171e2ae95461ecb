/*
 * Builds callables that turn one request's bytes into reply bytes, or into nothing when there is
 * to be no answer. The compatibility responder takes the nonce from the request, alters copies of
 * the nonce or tuple, encodes the message and prefixes its length. Captures are held by value and
 * never modified, so each request starts from the same configuration.
 */
#include "tools/realm-server/compatibility_responder.h"

#include <algorithm>
#include <variant>

#include "kq/protocol/frame.h"
#include "kq/transport/realm_frame.h"

namespace kq::realm_server {
namespace {

// Offset of the wire field in a reply frame with a tuple.
constexpr std::size_t kReplyWireOffset = 88;

std::optional<std::uint64_t> request_nonce(ByteView request) {
  // The length prefix is skipped without being compared to the bytes that follow; this check keeps
  // subspan(4) in range.
  if (request.size() < 4) return std::nullopt;
  auto message = protocol::decode_frame(request.subspan(4));
  if (!message) return std::nullopt;
  const auto* compatibility = std::get_if<protocol::CompatibilityMessage>(&*message);
  // Replies decode to the same message type, so the status must be tested too.
  if (!compatibility || compatibility->status != protocol::CompatibilityStatus::request)
    return std::nullopt;
  return compatibility->nonce;
}

}  // namespace

Bytes length_prefixed(ByteView frame) {
  auto prefix = transport::frame_length_prefix(static_cast<std::uint32_t>(frame.size()));
  Bytes out(prefix.size() + frame.size());
  std::copy(prefix.begin(), prefix.end(), out.begin());
  std::copy(frame.begin(), frame.end(), out.begin() + prefix.size());
  return out;
}

Responder compatibility_responder(const protocol::CompatibilityTuple& tuple, Fault fault) {
  return [tuple, fault](ByteView request) -> std::optional<Bytes> {
    auto nonce = request_nonce(request);
    // Tested before any fault, so even echo_request sends back only a request that decoded.
    if (!nonce || fault == Fault::silent) return std::nullopt;
    if (fault == Fault::echo_request) return Bytes(request.begin(), request.end());
    auto answer = tuple;
    std::uint64_t answer_nonce = *nonce;
    switch (fault) {
      case Fault::wrong_nonce: answer_nonce += 1; break;
      // XOR with a nonzero mask always changes the byte: 0x01 becomes 0x00, and 0x00 becomes 0x01.
      case Fault::namespace_byte: answer.realm_namespace[31] ^= 0x01; break;
      case Fault::content_byte: answer.content_identity[0] ^= 0x80; break;
      case Fault::other_world: answer.world += 1; break;
      default: break;
    }
    auto message = fault == Fault::status_zero
                       ? protocol::CompatibilityMessage::reply(answer_nonce)
                       : protocol::CompatibilityMessage::reply(answer_nonce, answer);
    auto frame = protocol::encode_legacy_frame(protocol::RealmMessage{message});
    if (!frame) return std::nullopt;
    // The encoder refuses a tuple no decoder accepts, so wire 5 is written over a valid frame.
    if (fault == Fault::wire_five) (*frame)[kReplyWireOffset] = 5;
    return length_prefixed(*frame);
  };
}

// The captured bytes are copied out on each call, so repeated requests get the same answer.
Responder raw_responder(Bytes bytes) {
  return [bytes = std::move(bytes)](ByteView) -> std::optional<Bytes> { return bytes; };
}

}  // namespace kq::realm_server
