// Part 5 of the fill of a whole frame (frame_mix_message.h).
#include "kq/protocol/peer/frame_mix_message.h"

namespace kq::protocol::peer {

template void fill_frame_part<5>(pb::Message&, const RealmMessage&);

}  // namespace kq::protocol::peer
