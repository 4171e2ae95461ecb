/*
 * Turns the channel document's JSON bytes into a Channel in two stages of checking, the plain
 * fields first and the repository URL second. That order matters, because the URL rules are chosen
 * by the channel name, which the first stage has by then narrowed to two values. The first failing
 * step returns its own text at once, so a caller never holds a partly checked record.
 */
#include "kq/release/channel/channel.h"

#include "kq/release/channel/url.h"

namespace kq::release {

namespace {

Status check_channel_fields(const Channel& c) {
  if (c.schema != kChannelSchema) return fail("unsupported release channel");
  if (c.channel != "alpha" && c.channel != "qualification") {
    return fail("unsupported release channel");
  }
  if (c.platform != kChannelPlatform) return fail("unsupported release channel");
  if (c.bootstrap_abi != 1 && c.bootstrap_abi != 2) return fail("unsupported release channel");
  // Rebuilt from the channel name accepted above, so an alpha document must say
  // channels/alpha/windows-x86_64/client.vqa and cannot name the qualification package.
  const std::string target =
      "channels/" + c.channel + "/" + std::string(kChannelPlatform) + "/client.vqa";
  if (c.target != target) return fail("unsupported release channel");
  return ok();
}

// Whether the channel may fetch its metadata from `url`: the alpha channel only over HTTPS from a
// path ending in "/releases/alpha/"; the qualification channel over HTTPS or from a local test
// server at http://127.0.0.1:<port>/.
bool transport_allowed(const Channel& c, const channel::Url& url) {
  if (c.channel == "alpha") {
    return url.scheme == "https" && url.path.size() >= 16 &&
           url.path.ends_with("/releases/alpha/");
  }
  // The port must be written and must not be the scheme's default: parsing drops :80 from an http
  // URL, which leaves `port` empty here.
  const bool loopback = url.scheme == "http" && url.host == "127.0.0.1" && url.port &&
                        *url.port != 0 && url.path == "/";
  return loopback || url.scheme == "https";
}

Status check_repository_base(const Channel& c) {
  const auto url = channel::parse_url(c.repository_base);
  if (!url) return fail("repository URL");
  if (!url->username.empty()) return fail("repository transport policy");
  if (!url->password.empty()) return fail("repository transport policy");
  if (url->query || url->fragment) return fail("repository transport policy");
  if (url->path.empty() || !url->path.ends_with('/')) return fail("repository transport policy");
  if (!url->host) return fail("repository transport policy");
  if (!transport_allowed(c, *url)) return fail("repository transport policy");
  return ok();
}

}  // namespace

Result<Channel> parse_release_channel(ByteView document) {
  // Tested before the parser sees the bytes; exactly 4096 still pass.
  if (document.size() > kChannelDocumentMax) return fail("channel bound");
  Channel c = KQ_TRY(json::read<Channel>(as_text(document)));
  KQ_TRY(check_channel_fields(c));
  KQ_TRY(check_repository_base(c));
  return c;
}

}  // namespace kq::release
