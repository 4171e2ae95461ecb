// One trust attempt: records the clock reading, runs the TUF client over the seed or remote
// repository with every accepted document published in trust.bin before the client goes on,
// holds the client's result against the durable record and authorizes one target.
//
// The attempt blocks its caller. Its only waits are the repository's reads and downloads,
// each bounded by the download's own timeouts and the attempt's request budget, and the
// cancellation flag of the remote form stops a download at its next piece; so no event loop
// is needed, and none is used.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "kq/base/error.h"
#include "kq/base/sha256.h"
#include "kq/release/channel/channel.h"
#include "kq/release/trust/metadata_download.h"
#include "kq/release/trust/repository_adapter.h"
#include "kq/release/trust/trust_store.h"

namespace kq::release::trust {

// The result of a successful attempt, current while the owner's generation still equals
// `generation`.
struct TargetAuthorization {
  std::string target;
  std::weak_ptr<Generation> owner;
  std::uint64_t bytes = 0;
  Digest sha256{};
  Digest prefix_sha256{};  // SHA-256 of the trust payload's JSON at authorization
  std::uint64_t generation = 0;
};

// The seed form: role documents from `seed_dir`/metadata.
Result<TargetAuthorization> update_trust(const std::filesystem::path& seed_dir,
                                         const TrustOwner& owner, std::string_view target,
                                         std::uint64_t now_ms);

// The remote form: role documents downloaded below the channel's `repository_base`. Cancelling a
// copy of `cancelled` stops the attempt at its next download step. `anchors` stays at its
// default (the system store) outside tests.
Result<TargetAuthorization> update_trust(Channel channel, CancelFlag cancelled,
                                         const TrustOwner& owner, std::string_view target,
                                         std::uint64_t now_ms, TlsAnchors anchors = {});

}  // namespace kq::release::trust
