// Metadata that authorizes a package the deployment kit would refuse to publish: the package a
// signer without the kit's checks (an older kit, another tool) released, for the tests of what
// a bootstrap and its update helper refuse by themselves. Test code only.
#pragma once

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "kq/base/hex.h"
#include "kq/base/sha256.h"
#include "kq/json/value.h"
#include "kq/platform/temp_dir.h"
#include "kq/release/channel/channel.h"
#include "tools/deploy/signing.h"

namespace kq::release::flow::testing {

// "YYYY-MM-DDTHH:MM:SSZ" seven days from now.
inline std::string week_from_now() {
  const std::time_t at = std::time(nullptr) + 7 * 86400;
  std::tm utc{};
  ::gmtime_r(&at, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// Signs version N+1 of targets, snapshot and timestamp (N the current timestamp's) in the
// kit's deployment `dir` (version 1 when it has none yet), authorizing `package` as it is as the
// channel's target, with the expiry of the current timestamp.
inline Status sign_unchecked(const std::filesystem::path& dir, const std::filesystem::path& package) {
  using platform::testing::read_test_file;
  using platform::testing::write_test_file;
  const std::filesystem::path repo = dir / "repository";
  const auto timestamp_text = read_test_file(repo / "timestamp.json");
  const auto channel_text = read_test_file(dir / "channel.json");
  const auto bytes = read_test_file(package);
  if (!channel_text || !bytes) return fail("deployment or package missing");
  // The first release of a deployment is version 1, valid for a week.
  std::uint64_t version = 1;
  std::string expires = week_from_now();
  if (timestamp_text) {
    const json::Value timestamp = KQ_TRY(json::parse_value(*timestamp_text));
    const json::Value& current = *timestamp.find("signed");
    version = *current.find("version")->as_u64() + 1;
    expires = std::string(current.find("expires")->as_text()->view());
  }
  const Channel channel = KQ_TRY(parse_release_channel(as_bytes(*channel_text)));

  const auto sign = [&](const json::Value& part, const char* role) -> Result<std::string> {
    const deploy::SigningKey key =
        KQ_TRY(deploy::SigningKey::load(dir / "keys" / (std::string(role) + ".pem")));
    const std::vector<const deploy::SigningKey*> keys{&key};
    return json::write_value(KQ_TRY(deploy::sign_metadata(part, keys)));
  };
  const auto role = [&](const char* type) {
    json::Value part = json::Object{};
    part.set("_type", type);
    part.set("expires", expires);
    part.set("spec_version", "1.0.0");
    part.set("version", version);
    return part;
  };
  const auto entry = [](std::string_view document, std::uint64_t of) {
    json::Value hashes = json::Object{};
    hashes.set("sha256", hex_lower(sha256_digest(as_bytes(document))));
    json::Value value = json::Object{};
    value.set("hashes", std::move(hashes));
    value.set("length", static_cast<std::uint64_t>(document.size()));
    if (of != 0) value.set("version", of);
    return value;
  };

  json::Value targets = role("targets");
  json::Value files = json::Object{};
  files.set(channel.target, entry(*bytes, 0));
  targets.set("targets", std::move(files));
  const std::string targets_text = KQ_TRY(sign(targets, "targets"));
  json::Value snapshot = role("snapshot");
  json::Value snapshot_meta = json::Object{};
  snapshot_meta.set("targets.json", entry(targets_text, version));
  snapshot.set("meta", std::move(snapshot_meta));
  const std::string snapshot_text = KQ_TRY(sign(snapshot, "snapshot"));
  json::Value next = role("timestamp");
  json::Value timestamp_meta = json::Object{};
  timestamp_meta.set("snapshot.json", entry(snapshot_text, version));
  next.set("meta", std::move(timestamp_meta));
  const std::string timestamp_next = KQ_TRY(sign(next, "timestamp"));

  const std::string n = std::to_string(version);
  write_test_file(repo / (n + ".targets.json"), targets_text);
  write_test_file(repo / (n + ".snapshot.json"), snapshot_text);
  write_test_file(repo / "timestamp.json", timestamp_next);
  return ok();
}

}  // namespace kq::release::flow::testing
