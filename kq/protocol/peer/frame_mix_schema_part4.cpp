// Part 4 of the frame benchmark's peer schema (frame_mix_schema.h).
#include "kq/protocol/peer/frame_mix_schema.h"

namespace kq::protocol::peer {

template std::vector<std::string> schema_part<4>(SchemaWriter&);

}  // namespace kq::protocol::peer
