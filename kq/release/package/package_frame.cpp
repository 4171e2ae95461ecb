#include "kq/release/package/package_frame.h"

#include <algorithm>
#include <string_view>

#include "kq/base/hex.h"
#include "kq/platform/file_ops.h"
#include "kq/platform/ordinary_file.h"
#include "kq/release/package/manifest_encoding.h"
#include "kq/release/package/manifest_policy.h"
#include "kq/release/package/package_file.h"
#include "kq/release/trust/target_receipts.h"

namespace kq::release::package {
namespace {

namespace fs = std::filesystem;

template <class T>
T load_le(const std::uint8_t* p) {
  T value = 0;
  for (std::size_t i = sizeof(T); i-- > 0;) value = static_cast<T>(value << 8 | p[i]);
  return value;
}

template <class T>
void store_le(std::uint8_t* p, T value) {
  for (std::size_t i = 0; i < sizeof(T); ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

struct Opened {
  platform::UniqueFd fd;
  PackageHeader header;
};

Result<Opened> read_header(platform::UniqueFd fd) {
  Opened opened;
  opened.fd = std::move(fd);
  std::array<std::uint8_t, 54> bytes{};
  KQ_TRY(read_exact_at(opened.fd.get(), 0, bytes));
  opened.header = decode_package_header(bytes);
  return opened;
}

Result<Opened> open_and_read_header(const fs::path& path) {
  return read_header(KQ_TRY(platform::open_file(path, {})));
}

Result<std::string> read_manifest_text(int fd, std::uint32_t length) {
  std::string text(length, '\0');
  KQ_TRY(read_exact_at(fd, kPackageHeaderBytes,
                       {reinterpret_cast<std::uint8_t*>(text.data()), text.size()}));
  return text;
}

// 54 + manifest + body, or nothing when it does not fit in 64 bits.
std::optional<std::uint64_t> frame_length(const PackageHeader& header) {
  const std::uint64_t prefix = kPackageHeaderBytes + header.manifest_bytes;
  if (header.body_bytes > UINT64_MAX - prefix) return std::nullopt;
  return prefix + header.body_bytes;
}

// The frame of an opened package of `length` bytes, its manifest and the manifest policy.
Result<Manifest> read_framed_manifest(const Opened& opened, std::uint64_t length,
                                      const Channel& channel, ByteView root_metadata) {
  const PackageHeader& header = opened.header;
  const auto framed = frame_length(header);
  if (header.magic != kPackageMagic || header.manifest_bytes > kManifestBound ||
      header.version != kPackageFormatVersion || !framed || *framed != length) {
    return fail("package frame");
  }
  const std::string text = KQ_TRY(read_manifest_text(opened.fd.get(), header.manifest_bytes));
  if (sha256_digest(as_bytes(text)) != header.manifest_sha256) return fail("manifest identity");
  Manifest manifest = KQ_TRY(parse_package_manifest(text));
  if (KQ_TRY(encode_package_manifest(manifest)) != text) {
    return fail("canonical package manifest");
  }
  const std::uint64_t total = KQ_TRY(check_package_manifest(manifest, channel, root_metadata));
  if (total != header.body_bytes) return fail("canonical package manifest");
  return manifest;
}

}  // namespace

PackageHeader decode_package_header(const std::array<std::uint8_t, 54>& bytes) {
  PackageHeader header;
  std::copy_n(bytes.begin(), 8, header.magic.begin());
  header.version = load_le<std::uint16_t>(&bytes[8]);
  header.manifest_bytes = load_le<std::uint32_t>(&bytes[10]);
  header.body_bytes = load_le<std::uint64_t>(&bytes[14]);
  std::copy_n(bytes.begin() + 22, 32, header.manifest_sha256.begin());
  return header;
}

std::array<std::uint8_t, 54> encode_package_header(const PackageHeader& header) {
  std::array<std::uint8_t, 54> bytes{};
  std::ranges::copy(header.magic, bytes.begin());
  store_le(&bytes[8], header.version);
  store_le(&bytes[10], header.manifest_bytes);
  store_le(&bytes[14], header.body_bytes);
  std::ranges::copy(header.manifest_sha256, bytes.begin() + 22);
  return bytes;
}

Result<VerifiedPackage> read_package_frame(const fs::path& path,
                                           const trust::TargetAuthorization& authorization,
                                           const Channel& channel, ByteView root_metadata) {
  const trust::LiveTarget live = KQ_TRY(trust::check_authorization_live(authorization));
  if (live.target != channel.target || live.bytes < kPackageHeaderBytes ||
      live.bytes > kMaxPackageTotalBytes) {
    return fail("complete target identity");
  }
  const Digest digest = KQ_TRY(platform::hash_ordinary_file(path, live.bytes));
  if (digest != live.sha256) return fail("complete target identity");

  Opened opened = KQ_TRY(open_and_read_header(path));
  Manifest manifest = KQ_TRY(read_framed_manifest(opened, live.bytes, channel, root_metadata));
  return VerifiedPackage{path, std::move(manifest), live.target, live.sha256, live.bytes,
                         kPackageHeaderBytes + opened.header.manifest_bytes};
}

Result<Manifest> read_package_manifest(const fs::path& path, const Channel& channel,
                                       ByteView root_metadata) {
  platform::UniqueFd fd = KQ_TRY(platform::open_file(path, {.follow_final_link = true}));
  const platform::FileInfo info = KQ_TRY(platform::file_info(fd.get()));
  if (info.kind != platform::FileKind::regular || info.size < kPackageHeaderBytes ||
      info.size > kMaxPackageTotalBytes) {
    return fail("package frame");
  }
  const Opened opened = KQ_TRY(read_header(std::move(fd)));
  return read_framed_manifest(opened, info.size, channel, root_metadata);
}

Result<std::uint16_t> read_seed_package(const fs::path& path) {
  KQ_TRY(platform::require_ordinary_path(path, /*directory=*/false));
  Opened opened = KQ_TRY(open_and_read_header(path));
  const PackageHeader& header = opened.header;
  if (header.magic != kPackageMagic || header.version != kPackageFormatVersion) {
    return fail("seed package frame");
  }
  if (header.manifest_bytes > kManifestBound) return fail("seed manifest bound");
  const std::string text = KQ_TRY(read_manifest_text(opened.fd.get(), header.manifest_bytes));
  const Manifest manifest = KQ_TRY(parse_package_manifest(text));
  if (KQ_TRY(encode_package_manifest(manifest)) != text ||
      sha256_digest(as_bytes(text)) != header.manifest_sha256) {
    return fail("seed manifest frame");
  }
  return manifest.bootstrap_abi;
}

Result<std::uint64_t> read_cleanup_package(const fs::path& path, const Release& release) {
  const Digest digest = KQ_TRY(platform::hash_ordinary_file(path, release.artifact_bytes));
  if (digest != KQ_TRY(parse_sha256_hex(release.artifact_sha256))) {
    return fail("cleanup package identity");
  }
  const std::string canonical = KQ_TRY(encode_package_manifest(release.manifest));
  Opened opened = KQ_TRY(open_and_read_header(path));
  const PackageHeader& header = opened.header;

  std::uint64_t body = 0;
  for (const Entry& entry : release.manifest.files) {
    if (entry.bytes > UINT64_MAX - body) return fail("cleanup body bound");
    body += entry.bytes;
  }
  if (header.magic != kPackageMagic) return fail("cleanup package frame");
  const auto length = frame_length(header);
  if (header.version != kPackageFormatVersion || header.manifest_bytes != canonical.size() ||
      header.body_bytes != body || header.manifest_sha256 != sha256_digest(as_bytes(canonical)) ||
      !length || *length != release.artifact_bytes) {
    return fail("cleanup package frame");
  }
  if (KQ_TRY(read_manifest_text(opened.fd.get(), header.manifest_bytes)) != canonical) {
    return fail("cleanup manifest differs");
  }
  return kPackageHeaderBytes + header.manifest_bytes;
}

}  // namespace kq::release::package
