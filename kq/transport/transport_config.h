// The transport parameters of a realm connection: a fixed, immutable value built afresh for
// every connection attempt.
#pragma once

#include <ngtcp2/ngtcp2.h>

#include <chrono>
#include <cstdint>
#include <memory>

#include "kq/base/error.h"

namespace kq::transport {

struct TransportConfig {
  std::uint64_t max_concurrent_bidi_streams;  // streams the peer may have open at once
  std::uint64_t max_concurrent_uni_streams;
  std::uint64_t stream_receive_window;  // bytes, per stream
  std::uint64_t receive_window;         // bytes, whole connection
  std::uint64_t send_window;            // bytes sent and not yet acknowledged
  std::uint64_t datagram_receive_buffer;  // bytes; non-zero enables datagrams
  std::uint64_t datagram_send_buffer;
  std::uint64_t idle_timeout_ms;  // as advertised to the peer
  std::chrono::milliseconds keep_alive_interval;
};

// The realm connection's configuration. Fails only with "constant timeout", which would mean
// the idle timeout constant no longer fits the form QUIC advertises.
Result<std::shared_ptr<const TransportConfig>> build_transport_config();

// Whole milliseconds below 2^62, the form in which QUIC advertises an idle timeout; a value
// that does not fit gives "constant timeout".
Result<std::uint64_t> advertised_idle_timeout(std::chrono::milliseconds timeout);

// Writes the configuration into the QUIC library's settings and local transport parameters;
// everything not set here keeps the library's default. The keep-alive interval is a property
// of the live connection and is applied by the connection itself.
void apply_transport_config(const TransportConfig& config, ngtcp2_settings& settings,
                            ngtcp2_transport_params& params);

}  // namespace kq::transport
