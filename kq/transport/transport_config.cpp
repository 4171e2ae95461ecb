#include "kq/transport/transport_config.h"

namespace kq::transport {
namespace {

constexpr std::chrono::seconds kIdleTimeout{10};

// The largest DATAGRAM frame the peer may send: any size a UDP datagram can carry.
constexpr std::uint64_t kMaxDatagramFrame = 65535;

}  // namespace

Result<std::uint64_t> advertised_idle_timeout(std::chrono::milliseconds timeout) {
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 62;
  if (timeout.count() < 0 || static_cast<std::uint64_t>(timeout.count()) >= kLimit)
    return fail("constant timeout");
  return static_cast<std::uint64_t>(timeout.count());
}

Result<std::shared_ptr<const TransportConfig>> build_transport_config() {
  auto idle = KQ_TRY(advertised_idle_timeout(kIdleTimeout));
  return std::make_shared<const TransportConfig>(TransportConfig{
      .max_concurrent_bidi_streams = 4,
      .max_concurrent_uni_streams = 4,
      .stream_receive_window = 16384,
      .receive_window = 65536,
      .send_window = 65536,
      .datagram_receive_buffer = 65536,
      .datagram_send_buffer = 65536,
      .idle_timeout_ms = idle,
      .keep_alive_interval = std::chrono::seconds(1),
  });
}

void apply_transport_config(const TransportConfig& config, ngtcp2_settings& settings,
                            ngtcp2_transport_params& params) {
  params.initial_max_streams_bidi = config.max_concurrent_bidi_streams;
  params.initial_max_streams_uni = config.max_concurrent_uni_streams;
  params.initial_max_stream_data_bidi_local = config.stream_receive_window;
  params.initial_max_stream_data_bidi_remote = config.stream_receive_window;
  params.initial_max_stream_data_uni = config.stream_receive_window;
  params.initial_max_data = config.receive_window;
  // The windows stay fixed: the library may not grow them past the configured size.
  settings.max_stream_window = config.stream_receive_window;
  settings.max_window = config.receive_window;
  params.max_idle_timeout = config.idle_timeout_ms * NGTCP2_MILLISECONDS;
  // Datagrams are enabled by advertising a frame size. The connection drops each received
  // datagram (nothing reads them) and sends none, so neither datagram buffer ever fills.
  params.max_datagram_frame_size = config.datagram_receive_buffer > 0 ? kMaxDatagramFrame : 0;
}

}  // namespace kq::transport
