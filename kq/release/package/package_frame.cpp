#include "kq/release/package/package_frame.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string_view>

#include "kq/base/hex.h"
#include "kq/platform/file_ops.h"
#include "kq/platform/ordinary_file.h"
#include "kq/platform/elf_image.h"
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

Result<std::string> read_manifest_text(int fd, std::uint32_t length) {
  std::string text(length, '\0');
  KQ_TRY(read_exact_at(fd, kPackageHeaderBytes,
                       {reinterpret_cast<std::uint8_t*>(text.data()), text.size()}));
  return text;
}

// The first bytes of a package as the pass that hashes it reads them: its header and, once the
// header has told its length, its manifest when that is at most `manifest_most` bytes.
class FramePrefix {
 public:
  explicit FramePrefix(std::uint64_t manifest_most) : manifest_most_(manifest_most) {}

  // Takes the next bytes of the file.
  void take(ByteView piece) {
    const std::uint64_t wanted = wanted_bytes();
    if (kept_.size() >= wanted) return;
    const std::size_t n = static_cast<std::size_t>(
        std::min<std::uint64_t>(piece.size(), wanted - kept_.size()));
    kept_.insert(kept_.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(n));
    // The header may have just been completed: the manifest is then wanted too.
    if (n < piece.size() && kept_.size() == kPackageHeaderBytes) take(piece.subspan(n));
  }

  std::function<void(ByteView)> consumer() {
    return [this](ByteView piece) { take(piece); };
  }

  // Whether the header and the manifest it declares have been kept whole.
  bool complete() const {
    return kept_.size() > kPackageHeaderBytes && kept_.size() == wanted_bytes();
  }

  // The header, or "unexpected end of file" for a file shorter than one.
  Result<PackageHeader> header() const {
    if (kept_.size() < kPackageHeaderBytes) return fail("unexpected end of file");
    std::array<std::uint8_t, 54> bytes{};
    std::copy_n(kept_.begin(), bytes.size(), bytes.begin());
    return decode_package_header(bytes);
  }

  // The manifest's bytes, or "unexpected end of file" when fewer were read than the header
  // declares (or more are declared than were kept).
  Result<std::string> manifest_text() const {
    const PackageHeader head = KQ_TRY(header());
    if (kept_.size() != kPackageHeaderBytes + std::uint64_t{head.manifest_bytes}) {
      return fail("unexpected end of file");
    }
    return std::string(kept_.begin() + kPackageHeaderBytes, kept_.end());
  }

 private:
  std::uint64_t wanted_bytes() const {
    if (kept_.size() < kPackageHeaderBytes) return kPackageHeaderBytes;
    std::array<std::uint8_t, 4> length{};
    std::copy_n(kept_.begin() + 10, 4, length.begin());
    const std::uint64_t manifest = load_le<std::uint32_t>(length.data());
    if (manifest > manifest_most_) return kPackageHeaderBytes;
    return kPackageHeaderBytes + manifest;
  }

  std::uint64_t manifest_most_;
  Bytes kept_;
};

// The first bytes of one declared file, kept from a pass over the whole package. Where the file
// lies in the body is known once the pass has read the manifest, which comes before the body:
// the files follow each other in the manifest's order.
class EntryHead {
 public:
  EntryHead(const FramePrefix& prefix, std::string_view path, std::size_t most)
      : prefix_(prefix), path_(path), most_(most) {}

  // Takes the next bytes of the file, after the prefix has taken them.
  void take(ByteView piece) {
    const std::uint64_t start = position_;
    position_ += piece.size();
    if (!located_) {
      if (!prefix_.complete()) return;
      locate();
    }
    if (!offset_ || kept_.size() >= most_) return;
    const std::uint64_t from = *offset_ + kept_.size();
    if (from < start || from >= position_) return;
    const std::size_t skip = static_cast<std::size_t>(from - start);
    const std::size_t n = std::min(piece.size() - skip, most_ - kept_.size());
    kept_.insert(kept_.end(), piece.begin() + static_cast<std::ptrdiff_t>(skip),
                 piece.begin() + static_cast<std::ptrdiff_t>(skip + n));
  }

  // What was kept: fewer bytes than asked for when the file is shorter, or none when the
  // manifest declares no such file or cannot be read (the manifest's own check says why).
  Bytes kept() && { return std::move(kept_); }

 private:
  void locate() {
    located_ = true;
    const auto text = prefix_.manifest_text();
    if (!text) return;
    const auto manifest = parse_package_manifest(*text);
    if (!manifest) return;
    std::uint64_t offset = kPackageHeaderBytes + text->size();
    for (const Entry& entry : manifest->files) {
      if (entry.path == path_) {
        offset_ = offset;
        // A file shorter than the head is kept whole, and no further.
        most_ = static_cast<std::size_t>(std::min<std::uint64_t>(most_, entry.bytes));
        return;
      }
      if (entry.bytes > UINT64_MAX - offset) return;
      offset += entry.bytes;
    }
  }

  const FramePrefix& prefix_;
  std::string_view path_;
  std::size_t most_;
  std::uint64_t position_ = 0;
  bool located_ = false;
  std::optional<std::uint64_t> offset_;
  Bytes kept_;
};

// 54 + manifest + body, or nothing when it does not fit in 64 bits.
std::optional<std::uint64_t> frame_length(const PackageHeader& header) {
  const std::uint64_t prefix = kPackageHeaderBytes + header.manifest_bytes;
  if (header.body_bytes > UINT64_MAX - prefix) return std::nullopt;
  return prefix + header.body_bytes;
}

// The frame of a package of `length` bytes.
Status check_frame(const PackageHeader& header, std::uint64_t length) {
  const auto framed = frame_length(header);
  if (header.magic != kPackageMagic || header.manifest_bytes > kManifestBound ||
      header.version != kPackageFormatVersion || !framed || *framed != length) {
    return fail("package frame");
  }
  return ok();
}

// The manifest of a package whose frame passed, and the manifest policy.
Result<Manifest> check_framed_manifest(const PackageHeader& header, const std::string& text,
                                       const Channel& channel, ByteView root_metadata) {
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
  platform::OrdinaryFile opened = KQ_TRY(platform::open_ordinary_path(path));
  // One pass hashes the whole file and keeps its header and manifest, and the first bytes of
  // its launcher: what is parsed below is what the authorized digest covers.
  FramePrefix prefix(kManifestBound);
  EntryHead launcher(prefix, kLauncherFileName, platform::kElfImageHeadBytes);
  const Digest digest =
      KQ_TRY(platform::read_open_ordinary_file(opened.file.get(), live.bytes, [&](ByteView piece) {
        prefix.take(piece);
        launcher.take(piece);
      }));
  if (digest != live.sha256) return fail("complete target identity");

  const PackageHeader header = KQ_TRY(prefix.header());
  KQ_TRY(check_frame(header, live.bytes));
  Manifest manifest = KQ_TRY(
      check_framed_manifest(header, KQ_TRY(prefix.manifest_text()), channel, root_metadata));
  return VerifiedPackage{path,        std::move(opened.file), std::move(manifest),
                         live.target, live.sha256,            live.bytes,
                         kPackageHeaderBytes + header.manifest_bytes, std::move(launcher).kept()};
}

Result<PackageFile> read_package_file(const fs::path& path, const Channel& channel,
                                      ByteView root_metadata) {
  platform::UniqueFd fd = KQ_TRY(platform::open_file(path, {.follow_final_link = true}));
  const platform::FileInfo info = KQ_TRY(platform::file_info(fd.get()));
  if (info.kind != platform::FileKind::regular || info.size < kPackageHeaderBytes ||
      info.size > kMaxPackageTotalBytes) {
    return fail("package frame");
  }
  // One pass hashes the whole file and keeps its header and manifest, and the first bytes of
  // its launcher.
  FramePrefix prefix(kManifestBound);
  EntryHead launcher(prefix, kLauncherFileName, platform::kElfImageHeadBytes);
  const Digest digest = KQ_TRY(platform::read_open_ordinary_file(fd.get(), info.size, [&](ByteView piece) {
    prefix.take(piece);
    launcher.take(piece);
  }));
  const PackageHeader header = KQ_TRY(prefix.header());
  KQ_TRY(check_frame(header, info.size));
  Manifest manifest =
      KQ_TRY(check_framed_manifest(header, KQ_TRY(prefix.manifest_text()), channel, root_metadata));
  return PackageFile{std::move(manifest), digest, info.size, std::move(launcher).kept(), std::move(fd),
                     kPackageHeaderBytes + header.manifest_bytes};
}

Result<std::uint16_t> read_seed_package(const fs::path& path) {
  platform::OrdinaryFile file = KQ_TRY(platform::open_ordinary_path(path));
  const Opened opened = KQ_TRY(read_header(std::move(file.file)));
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

Result<CleanupPackage> read_cleanup_package(const fs::path& path, const Release& release) {
  // The recorded manifest's canonical form bounds what the pass below keeps of the file; its
  // own failure is reported in its turn, after the identity.
  const Result<std::string> encoded = encode_package_manifest(release.manifest);
  platform::OrdinaryFile opened = KQ_TRY(platform::open_ordinary_path(path));
  FramePrefix prefix(encoded ? encoded->size() : 0);
  const Digest digest = KQ_TRY(
      platform::read_open_ordinary_file(opened.file.get(), release.artifact_bytes, prefix.consumer()));
  if (digest != KQ_TRY(parse_sha256_hex(release.artifact_sha256))) {
    return fail("cleanup package identity");
  }
  const std::string canonical = KQ_TRY(encoded);
  const PackageHeader header = KQ_TRY(prefix.header());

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
  if (KQ_TRY(prefix.manifest_text()) != canonical) return fail("cleanup manifest differs");
  return CleanupPackage{std::move(opened.file), kPackageHeaderBytes + header.manifest_bytes};
}

}  // namespace kq::release::package
