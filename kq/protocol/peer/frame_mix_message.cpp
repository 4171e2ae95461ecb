/*
 * Fills a frame by offering the message to all seven parts in turn; only the part whose run holds
 * the active alternative writes.
 */
#include "kq/protocol/peer/frame_mix_message.h"

namespace kq::protocol::peer {

void fill_frame(pb::Message& frame, const RealmMessage& message) {
  fill_frame_part<0>(frame, message);
  fill_frame_part<1>(frame, message);
  fill_frame_part<2>(frame, message);
  fill_frame_part<3>(frame, message);
  fill_frame_part<4>(frame, message);
  fill_frame_part<5>(frame, message);
  fill_frame_part<6>(frame, message);
}

}  // namespace kq::protocol::peer
